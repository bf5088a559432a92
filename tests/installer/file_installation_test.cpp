// Copying the suite into an install folder: order, content, permissions, the user's settings kept,
// programs replaced by rename, and the first failure stopping the copying.
#include "installer_fixture.h"

#include "help_viewer.h"
#include "unique_fd.h"

#include <QImage>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

#include <fcntl.h>
#include <set>
#include <unistd.h>

namespace pixavo::testing {
namespace {

// Each test runs install_files from the fixture's own dist folder into a folder under the same
// TempDir, then checks the outcome and what is on disk. SetUp fills the source only, so a test
// creates the install folder before any copy that should succeed. The order of installed_files()
// serves as the expected copying order, which lets the failure tests predict what remains after a
// stop.
class FileInstallation : public InstallerFixture {};

TEST_F(FileInstallation, InstallsEveryFileAsItsSourceAndNothingElse) {
    fs::create_directories(install());
    const InstallationOutcome outcome = install_files(source(), install());
    ASSERT_TRUE(outcome.complete) << outcome.failed_file << ": " << outcome.reason;
    expect_installed_copy(install());
    // Matching the source's permission bits is not enough: a source without the execute bit would
    // match its copy too.
    for (const char* program : {"stopper", "imgmill_gui", "Pixavo_imgmill"}) {
        EXPECT_TRUE(executable(install() / program)) << program;
    }
    const auto& files = installed_files();
    // Comparing whole sets catches a missing entry as well as an extra one.
    EXPECT_EQ(entry_names(install()), std::set<std::string>(files.begin(), files.end()))
        << "no temporary file is left behind";
}

TEST_F(FileInstallation, AnInstalledHelpShowsEveryPictureFromItsFolder) {
    fs::create_directories(install());
    ASSERT_TRUE(install_files(source(), install()).complete);
    HelpViewer viewer(
        QUrl::fromLocalFile(QString::fromStdString((install() / "Pixavoe_imgmill.html").string())));
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    const QTextDocument& page = *viewer.findChild<QTextBrowser*>("helpText")->document();
    int pictures = 0;
    for (QTextBlock block = page.begin(); block.isValid(); block = block.next()) {
        for (auto piece = block.begin(); !piece.atEnd(); ++piece) {
            const QTextCharFormat format = piece.fragment().charFormat();
            if (!format.isImageFormat()) {
                continue;
            }
            ++pictures;
            const QString name = format.toImageFormat().name();
            const QVariant loaded = page.resource(QTextDocument::ImageResource, QUrl(name));
            // The resource may arrive as a decoded image or as the file's encoded bytes. Empty or
            // undecodable bytes give a null QImage, so a picture that was not found fails the
            // check below.
            const QImage picture =
                loaded.canConvert<QImage>() && !qvariant_cast<QImage>(loaded).isNull()
                    ? qvariant_cast<QImage>(loaded)
                    : QImage::fromData(loaded.toByteArray());
            EXPECT_FALSE(picture.isNull()) << name.toStdString() << " is not in the install folder";
        }
    }
    // Without this, a page that shows no pictures would pass, as the loop would have checked
    // nothing.
    EXPECT_GT(pictures, 0);
}

TEST_F(FileInstallation, CopiesInOrderAndStopsAtTheFirstFileThatFails) {
    const auto& files = installed_files();
    for (std::size_t missing = 0; missing < files.size(); ++missing) {
        SCOPED_TRACE(files[missing]);
        // Files copied in the previous round would otherwise be counted as this round's.
        fs::remove_all(install());
        fs::create_directories(install());
        fs::rename(source() / files[missing], dir / "aside");
        const InstallationOutcome outcome = install_files(source(), install());
        // Put back before the checks, so that each round lacks exactly one source file.
        fs::rename(dir / "aside", source() / files[missing]);
        EXPECT_FALSE(outcome.complete);
        EXPECT_EQ(outcome.failed_file, files[missing]);
        // With missing = 0 the set is empty; with missing = 2 it holds files[0] and files[1].
        std::set<std::string> copied(files.begin(), files.begin() + static_cast<long>(missing));
        EXPECT_EQ(entry_names(install()), copied) << "the files before stay, none after";
    }
}

TEST_F(FileInstallation, AFolderThatCannotBeWrittenStopsAtTheFirstFile) {
    write_file(dir / "blocked", "a file");
    // A path below a regular file cannot be created even by root, so this case needs no check of
    // the user.
    const InstallationOutcome outcome = install_files(source(), dir / "blocked" / "folder");
    EXPECT_FALSE(outcome.complete);
    EXPECT_EQ(outcome.failed_file, "stopper");
    EXPECT_FALSE(outcome.reason.empty());
    EXPECT_EQ(read_file(dir / "blocked"), "a file");

    if (::geteuid() != 0) { // root writes into any folder
        fs::create_directories(install());
        // Read and execute still let entry_names list the folder; only creating files in it is
        // refused.
        fs::permissions(install(), fs::perms::owner_read | fs::perms::owner_exec);
        const InstallationOutcome refused = install_files(source(), install());
        fs::permissions(install(), fs::perms::owner_all);
        EXPECT_FALSE(refused.complete);
        EXPECT_EQ(refused.failed_file, "stopper");
        EXPECT_TRUE(entry_names(install()).empty());
    }

    // The install folder has to exist already: install_files reports failure and does not create
    // it.
    const InstallationOutcome missing = install_files(source(), dir / "nowhere");
    EXPECT_FALSE(missing.complete);
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST_F(FileInstallation, OverAnEarlierInstallationKeepsTheSettingsAndReplacesTheRest) {
    fs::create_directories(install());
    ASSERT_TRUE(install_files(source(), install()).complete);
    const std::string user_settings = "[FOLDERS]\nsource=/home/someone/photos\n";
    write_file(install() / "Pixavo_imgmill.ini", user_settings);
    for (const std::string& name : installed_files()) {
        if (name != "Pixavo_imgmill.ini") {
            // Text that differs from every source, so a file the second run skips shows up in the
            // comparison.
            write_file(install() / name, "earlier release of " + name);
        }
    }
    // A program that is running holds its file open; it must keep reading the old one whole.
    const UniqueFd running(::open((install() / "Pixavo_imgmill").c_str(), O_RDONLY));
    ASSERT_TRUE(running);

    ASSERT_TRUE(install_files(source(), install()).complete);
    EXPECT_EQ(read_file(install() / "Pixavo_imgmill.ini"), user_settings);
    for (const std::string& name : installed_files()) {
        if (name != "Pixavo_imgmill.ini") {
            EXPECT_EQ(read_file(install() / name), read_file(source() / name)) << name;
        }
    }
    EXPECT_TRUE(executable(install() / "Pixavo_imgmill"));
    // The old text is 33 bytes long, so 64 leaves room to notice longer content; the string is
    // then cut to what pread returned.
    std::string old(64, '\0');
    const ssize_t got = ::pread(running.get(), old.data(), old.size(), 0);
    ASSERT_GE(got, 0);
    old.resize(static_cast<std::size_t>(got));
    // Writing over the file in place would change what this descriptor reads, while a rename
    // leaves the old file intact for as long as it is open.
    EXPECT_EQ(old, "earlier release of Pixavo_imgmill") << "the new file was renamed into place";
}

} // namespace
} // namespace pixavo::testing
