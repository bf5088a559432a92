// The dialog "Select": the JPEG files of the source folder in a list with check boxes and their
// sizes; OK puts the ticked ones, in the order shown, into the selection list. The folder is read
// on a worker thread while the dialog is open and the files are listed as they are found, a
// bounded number of rows per turn of the event loop, so that the dialog answers the user however
// fast the reading goes. Escape during the reading stops it and keeps the rows listed at that
// moment.
#pragma once

#include "desktop_open.h"
#include "model/folder_reading.h"
#include "model/selection_list.h"
#include "view/file_list_printing.h"

#include <QDialog>

#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QAction;
class QLayout;
class QPrinter;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace pixavo {

class FileTypeIcons;

class FileSelectionDialog : public QDialog {
    Q_OBJECT

public:
    // Starts reading `source` with `readFolder` at once. `help` is the help file, opened at its
    // context 100.
    FileSelectionDialog(FolderReading source, SelectionList& selection, UrlOpener opener,
                        std::filesystem::path help, FolderReader readFolder = read_folder,
                        QWidget* parent = nullptr);
    // Stops the reading and waits for the worker thread to end.
    ~FileSelectionDialog() override;

    // From the opening until the reading has ended: every file found is listed, or it was
    // stopped.
    bool isReading() const { return reading; }
    // Ends the reading at once: the rows listed stay, files found but not listed yet are dropped.
    void stopReading();

    // The rows in display order, as printed.
    std::vector<PrintedRow> rows() const;
    // Prints every row on `printer`, without asking.
    void printTo(QPrinter& printer);

    void accept() override;
    void reject() override;

signals:
    // The reading has ended, once: it found every file and each is listed, or it was stopped.
    void readingFinished();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void tickAll();
    void untickAll();
    void toggleGrid();
    void printList();
    void openHelp();
    void openFile();
    void sortBy(int column);
    void rowChanged(QTreeWidgetItem* item, int column);

private:
    void buildDialog();
    void buildList();
    QLayout* buildButtons();
    void setAllTicks(bool ticked);
    void showCounts();
    void endReading();

    // The reader thread's side: hands a found file, then the end of the reading, to the GUI
    // thread, posting a call of listFoundFiles unless one is on its way.
    void fileFound(FoundFile file);
    void readerEnded();
    void postListing();
    // The GUI thread's side: lists the next few files found, newest on top, and comes back on the
    // next turn of the event loop while more are waiting.
    void listFoundFiles();

    SelectionList& selection;
    UrlOpener opener;
    std::filesystem::path help;
    std::unique_ptr<FileTypeIcons> icons;

    // The GUI thread's own.
    bool reading = true;
    int tickedRows = 0;
    QTreeWidget* list = nullptr;
    QAction* gridAction = nullptr;
    QPushButton* okButton = nullptr;

    // Between the reader thread and the GUI thread, guarded by foundLock.
    std::mutex foundLock;
    std::deque<FoundFile> found; // found, not listed yet
    bool readerDone = false;     // the reader has returned
    bool listingPosted = false;  // a call of listFoundFiles is on its way or running
    // Last, so that it ends before the members it uses go.
    std::jthread reader;
};

} // namespace pixavo
