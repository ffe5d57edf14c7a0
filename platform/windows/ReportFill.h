#pragma once
// What a report's fill gives the report layer: the template's named objects
// (memos, pictures, shapes) and the rows of its data band. Object and field
// names are matched without regard to case: templates were written by hand.
// Every text is plain text; the layer escapes it. Only fields named with
// AllowTagsInField may carry the tags <b> and <u>, and nothing else passes.

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace pemtra::platform {

class ReportFill {
public:
    void SetText(const QString &object, const QString &text);
    void SetVisible(const QString &object, bool visible);
    void SetColour(const QString &object, const QColor &colour);
    // A picture for an `img` object; the layer hands it to the document as a
    // resource, never through a file.
    void SetPicture(const QString &object, const QImage &picture);

    // The data band: the names of its fields, then one record per row with
    // the values in that order.
    void SetBandFields(const QStringList &fields);
    void AddBandRow(const QStringList &values);
    void AllowTagsInField(const QString &field);

    std::optional<QString> Text(const QString &object) const;
    std::optional<bool> Visible(const QString &object) const;
    std::optional<QColor> Colour(const QString &object) const;
    std::optional<QImage> Picture(const QString &object) const;
    const QStringList &BandFields() const { return m_fields; }
    const std::vector<QStringList> &BandRows() const { return m_rows; }
    // The value of `field` (any case) in row `row`; nullopt for an unknown field.
    std::optional<QString> BandValue(int row, const QString &field) const;
    bool TagsAllowed(const QString &field) const;

private:
    struct ObjectFill {
        QString name; // lower case
        std::optional<QString> text;
        std::optional<bool> visible;
        std::optional<QColor> colour;
        std::optional<QImage> picture;
    };
    ObjectFill &Entry(const QString &object);
    const ObjectFill *Find(const QString &object) const;

    std::vector<ObjectFill> m_objects;
    QStringList m_fields;
    std::vector<QStringList> m_rows;
    QStringList m_tagFields; // lower case
};

} // namespace pemtra::platform
