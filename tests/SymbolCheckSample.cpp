// A small executable for the test of the program symbol check: it defines the
// symbol every build of the program has, and one the program must never hold.

namespace pemtra {

class QWidget;

class TMainForm {
public:
    explicit TMainForm(QWidget *parent);
};

TMainForm::TMainForm(QWidget *) {}

namespace platform {

class ScriptedMessages {
public:
    ScriptedMessages();
};

ScriptedMessages::ScriptedMessages() {}

} // namespace platform
} // namespace pemtra

int main() { return 0; }
