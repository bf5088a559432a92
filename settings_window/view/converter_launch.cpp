/*
 * Hands a job over in two steps that share no state: the old selection file is removed and, if
 * needed, written anew, then the converter is started detached. Neither step shows a message
 * itself; failure comes back as false or as an empty optional.
 */
#include "view/converter_launch.h"

#include "locations.h"
#include "selection_file.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <system_error>

namespace pixavo {

namespace launch_message {
Message not_saved() {
    return {"Pixavo_imgmill", "Cannot save setup, process not launched!", MessageIcon::error,
            MessageButtons::ok, "notSavedMessage"};
}
Message cannot_launch() {
    return {"Pixavo_imgmill", "Cannot launch the program!", MessageIcon::error, MessageButtons::ok,
            "cannotLaunchMessage"};
}
} // namespace launch_message

bool hand_over_selection(const std::filesystem::path& selection_file,
                         const std::vector<std::string>& picked) {
    // A list that cannot be removed would hand the converter an old choice of files.
    std::error_code error;
    std::filesystem::remove(selection_file, error);
    // A file that was not there is no error: remove() then returns false but leaves `error` clear,
    // so a first run passes.
    if (error) {
        return false;
    }
    if (picked.empty()) {
        return true;
    }
    return write_selection_file(selection_file, picked);
}

std::optional<pid_t> start_converter(const std::filesystem::path& program_folder) {
    const std::filesystem::path program = program_folder / suite_file::converter;
    // startDetached() reports through a qint64 pointer, so the value is narrowed to pid_t only on
    // return.
    qint64 pid = 0;
    if (!QProcess::startDetached(QString::fromStdString(program.string()), {QStringLiteral("Y")},
                                 QString(), &pid)) {
        return std::nullopt;
    }
    return static_cast<pid_t>(pid);
}

} // namespace pixavo
