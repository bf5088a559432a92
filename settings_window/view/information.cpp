/*
 * Builds the paths and messages of the information commands and leaves opening and showing them to
 * the caller. Nothing here looks at the disk, so a returned path may name a file that is not
 * there.
 */
#include "view/information.h"

#include "locations.h"
#include "version.h"

namespace pixavo {

std::filesystem::path help_file(const std::filesystem::path& program_folder) {
    return program_folder / suite_file::help;
}

std::filesystem::path release_notes_file(const std::filesystem::path& program_folder) {
    return program_folder / suite_file::release_notes;
}

Message no_job_log_message() {
    return {"Pixavo", "No log file found in your temp folder", MessageIcon::information,
            MessageButtons::ok, "noJobLogMessage"};
}

Message about_message(const std::filesystem::path& settings_file) {
    // The qualified name is needed: in its own initializer, plain `version` already means the
    // local string.
    const QString version =
        QString::fromUtf8(pixavo::version.data(), static_cast<qsizetype>(pixavo::version.size()));
    return {"Pixavo_imgmill",
            "Pixavo_imgmill\nVersion " + version +
                "\nFor Linux desktops (X11 and Wayland) with Qt 6 and ImageMagick 6" +
                "\nSettings: " + QString::fromStdString(settings_file.string()),
            MessageIcon::information, MessageButtons::ok, "aboutMessage"};
}

} // namespace pixavo
