// The messages Qt writes (warnings and the like) while an object of this class lives, in place of
// writing them out.
#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

namespace pixavo::testing {

class QtMessages {
public:
    QtMessages() {
        recorded().clear();
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&,
                                             const QString& text) { recorded().push_back(text); });
    }
    ~QtMessages() { qInstallMessageHandler(previous); }
    QtMessages(const QtMessages&) = delete;
    QtMessages& operator=(const QtMessages&) = delete;

    // The messages so far that contain `part`.
    std::vector<QString> containing(const QString& part) const {
        std::vector<QString> found;
        for (const QString& text : recorded()) {
            if (text.contains(part)) {
                found.push_back(text);
            }
        }
        return found;
    }

private:
    static std::vector<QString>& recorded() {
        static std::vector<QString> messages;
        return messages;
    }

    QtMessageHandler previous;
};

} // namespace pixavo::testing
