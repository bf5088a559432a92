// Opening a job log: a message when it is missing, the desktop's application when there is one,
// the program's own viewer when there is none.
#include "desktop_open.h"

#include "log_viewer.h"
#include "modal_answerer.h"
#include "scripted_message_boxes.h"
#include "temp_dir.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace pixavo {
namespace {

using testing::ModalAnswerer;

const Message notFound{"Pixavo", "No log file found in your temp folder", MessageIcon::information,
                       MessageButtons::ok, "logNotFound"};

struct OpenerRecord {
    bool succeeds = true;
    std::vector<QUrl> urls;
    UrlOpener opener() {
        return [this](const QUrl& url) {
            urls.push_back(url);
            return succeeds;
        };
    }
};

TEST(OpenJobLog, MissingLogShowsTheNotFoundMessageOnly) {
    testing::TempDir dir;
    QWidget owner;
    testing::ScriptedMessageBoxes boxes;
    OpenerRecord record;
    open_job_log(&owner, dir / "pixavo_imgmill.log", record.opener(), boxes, notFound);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].message.text, notFound.text);
    EXPECT_EQ(boxes.shown[0].message.caption, "Pixavo");
    EXPECT_EQ(boxes.shown[0].owner, &owner);
    EXPECT_TRUE(record.urls.empty());
}

TEST(OpenJobLog, ExistingLogGoesToTheDesktopApplication) {
    testing::TempDir dir;
    const auto log = dir / "pixavo_imgmill.log";
    testing::write_file(log, "line\r\n");
    testing::ScriptedMessageBoxes boxes;
    OpenerRecord record;
    ModalAnswerer noWindows({}); // a viewer here would fail the test
    open_job_log(nullptr, log, record.opener(), boxes, notFound);
    ASSERT_EQ(record.urls.size(), 1u);
    EXPECT_EQ(record.urls[0], QUrl::fromLocalFile(QString::fromStdString(log.string())));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST(OpenJobLog, WithoutAnApplicationTheOwnViewerShowsTheLog) {
    testing::TempDir dir;
    const auto log = dir / "pixavo_imgmill.log";
    testing::write_file(log, "first\r\nsecond\r\n");
    testing::ScriptedMessageBoxes boxes;
    OpenerRecord record;
    record.succeeds = false;
    QWidget owner;
    owner.show();
    ModalAnswerer answerer({[&](QWidget* modal) {
        auto* viewer = qobject_cast<LogViewer*>(modal);
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(viewer->parentWidget(), &owner);
        EXPECT_EQ(viewer->text(), "first\nsecond\n");
        viewer->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Close)->click();
    }});
    open_job_log(&owner, log, record.opener(), boxes, notFound);
    EXPECT_EQ(answerer.answered(), 1u);
    EXPECT_EQ(record.urls.size(), 1u);
    EXPECT_TRUE(boxes.shown.empty());
}

} // namespace
} // namespace pixavo
