/*
 * Stores what a report is to show: settings for named objects, and the field names and records of
 * the data band. Setters create an object's entry on first use, while getters only look it up.
 * Each setting is optional, so one never made can be told from one set to an empty or false value.
 */
#include "platform/windows/ReportFill.h"

namespace pemtra::platform {

// The reference is good only until the next new entry, which may move the vector's storage; the
// setters use it at once.
ReportFill::ObjectFill &ReportFill::Entry(const QString &object)
{
    const QString key = object.toLower();
    for (ObjectFill &entry : m_objects)
        if (entry.name == key)
            return entry;
    m_objects.push_back(ObjectFill{key, {}, {}, {}, {}});
    return m_objects.back();
}

// Gives null for an unknown object and adds nothing, so asking does not change the fill.
const ReportFill::ObjectFill *ReportFill::Find(const QString &object) const
{
    const QString key = object.toLower();
    for (const ObjectFill &entry : m_objects)
        if (entry.name == key)
            return &entry;
    return nullptr;
}

void ReportFill::SetText(const QString &object, const QString &text) { Entry(object).text = text; }
void ReportFill::SetVisible(const QString &object, bool visible) { Entry(object).visible = visible; }
void ReportFill::SetColour(const QString &object, const QColor &colour) { Entry(object).colour = colour; }
void ReportFill::SetPicture(const QString &object, const QImage &picture) { Entry(object).picture = picture; }

void ReportFill::SetBandFields(const QStringList &fields) { m_fields = fields; }
// The number of values is not compared with the fields here; BandValue copes with a short record.
void ReportFill::AddBandRow(const QStringList &values) { m_rows.push_back(values); }
void ReportFill::AllowTagsInField(const QString &field) { m_tagFields.append(field.toLower()); }

std::optional<QString> ReportFill::Text(const QString &object) const
{
    const ObjectFill *entry = Find(object);
    // nullopt means either no entry or an entry with other settings only.
    return entry ? entry->text : std::nullopt;
}

std::optional<bool> ReportFill::Visible(const QString &object) const
{
    const ObjectFill *entry = Find(object);
    return entry ? entry->visible : std::nullopt;
}

std::optional<QColor> ReportFill::Colour(const QString &object) const
{
    const ObjectFill *entry = Find(object);
    return entry ? entry->colour : std::nullopt;
}

std::optional<QImage> ReportFill::Picture(const QString &object) const
{
    const ObjectFill *entry = Find(object);
    return entry ? entry->picture : std::nullopt;
}

std::optional<QString> ReportFill::BandValue(int row, const QString &field) const
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return std::nullopt;
    // With fields "No" and "Name" and the record "7", "name" gives an empty string because the
    // record is short, while "Unit" gives nullopt.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(field, Qt::CaseInsensitive) == 0)
            return i < m_rows[row].size() ? m_rows[row][i] : QString();
    return std::nullopt;
}

bool ReportFill::TagsAllowed(const QString &field) const { return m_tagFields.contains(field.toLower()); }

} // namespace pemtra::platform
