#include "view/file_selection_dialog.h"

#include "selection_file.h"
#include "view/information.h"
#include "view/picker_pictures.h"

#include <QAction>
#include <QBoxLayout>
#include <QFileIconProvider>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QMimeDatabase>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTreeWidget>

#include <algorithm>
#include <iterator>
#include <utility>

namespace pixavo {

namespace {

constexpr int size_role = Qt::UserRole;
constexpr int path_role = Qt::UserRole; // column 0: the path's bytes as the file system has them

// Why a row cannot be ticked: the list handed to the converter cannot hold its name.
const QString unpickable_tip = QStringLiteral(
    "This file name holds a line break, which the list of picked files cannot hold: the file "
    "cannot be picked. Rename it, or launch without picking files to convert the whole folder.");

// A row: sorts by path without regard to case, or by size as a number. It is ticked when it is
// added, unless its name cannot be handed to the converter: then it is shown but cannot be ticked.
class FileRow : public QTreeWidgetItem {
public:
    FileRow(const FoundFile& file, const QIcon& icon) {
        setText(0, QString::fromStdString(file.path));
        setData(0, path_role, QByteArray::fromStdString(file.path));
        setIcon(0, icon);
        setText(1, QString::number(file.size));
        setData(1, size_role, QVariant::fromValue<qulonglong>(file.size));
        setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        if (selection_can_hold(file.path)) {
            setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            setCheckState(0, Qt::Checked);
        } else {
            setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            setCheckState(0, Qt::Unchecked);
            setToolTip(0, unpickable_tip);
            setToolTip(1, unpickable_tip);
        }
    }

    bool pickable() const { return (flags() & Qt::ItemIsUserCheckable) != 0; }

    bool operator<(const QTreeWidgetItem& other) const override {
        if (treeWidget() != nullptr && treeWidget()->sortColumn() == 1) {
            return data(1, size_role).toULongLong() < other.data(1, size_role).toULongLong();
        }
        return text(0).compare(other.text(0), Qt::CaseInsensitive) < 0;
    }
};

// Draws the cells' grid lines when the list's "gridLines" property is set.
class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        if (parent() != nullptr && parent()->property("gridLines").toBool()) {
            painter->save();
            painter->setPen(option.palette.color(QPalette::Mid));
            painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
            painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
            painter->restore();
        }
    }
};

// The rows listed per turn of the event loop, however many files the reader has found meanwhile:
// 256, or a 32nd of the rows already listed once that is more. After rows are added the list lays
// out all its rows again on the next turn; a chunk in proportion keeps each turn within a small
// multiple of that work, which the list does anyway, and spares a long reading a turn and a layout
// of every row for each 256 files.
std::size_t rows_per_turn(int listed) {
    return std::max<std::size_t>(256, static_cast<std::size_t>(listed) / 32);
}

// The key that sorts the list by a column: Ctrl with the column's number, from 1.
QKeySequence sort_key(int column) {
    return QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + column));
}

QString heading(int files, int selected) {
    return QStringLiteral("Files: %1    Selected: %2").arg(files).arg(selected);
}

} // namespace

// The desktop theme's icon for a file's type, found by its name alone, one per extension.
class FileTypeIcons {
public:
    QIcon of(const std::string& path) {
        const QString name = QString::fromStdString(path);
        const QString extension = name.section(QLatin1Char('.'), -1).toLower();
        const auto known = icons.constFind(extension);
        if (known != icons.constEnd()) {
            return *known;
        }
        const QMimeType type = types.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        QIcon icon = QIcon::fromTheme(type.iconName());
        if (icon.isNull()) {
            icon = QIcon::fromTheme(type.genericIconName(), QIcon::fromTheme("image-x-generic"));
        }
        if (icon.isNull()) {
            // Without an icon theme: Qt's own picture of a file.
            icon = QFileIconProvider().icon(QAbstractFileIconProvider::File);
        }
        icons.insert(extension, icon);
        return icon;
    }

private:
    QMimeDatabase types;
    QHash<QString, QIcon> icons;
};

FileSelectionDialog::FileSelectionDialog(FolderReading source, SelectionList& selection,
                                         UrlOpener opener, std::filesystem::path help,
                                         FolderReader readFolder, QWidget* parent)
    : QDialog(parent), selection(selection), opener(std::move(opener)), help(std::move(help)),
      icons(std::make_unique<FileTypeIcons>()) {
    buildDialog();
    reader = std::jthread([this, source = std::move(source),
                           readFolder = std::move(readFolder)](const std::stop_token& stop) {
        readFolder(source, stop, [&](FoundFile file) {
            // A file found after the stop comes too late for the list.
            if (!stop.stop_requested()) {
                fileFound(std::move(file));
            }
        });
        readerEnded();
    });
}

FileSelectionDialog::~FileSelectionDialog() {
    reader.request_stop();
    if (reader.joinable()) {
        reader.join();
    }
}

void FileSelectionDialog::fileFound(FoundFile file) {
    bool post = false;
    {
        const std::lock_guard lock(foundLock);
        found.push_back(std::move(file));
        post = !std::exchange(listingPosted, true);
    }
    if (post) {
        postListing();
    }
}

void FileSelectionDialog::readerEnded() {
    bool post = false;
    {
        const std::lock_guard lock(foundLock);
        readerDone = true;
        post = !std::exchange(listingPosted, true);
    }
    if (post) {
        postListing();
    }
}

void FileSelectionDialog::postListing() {
    // Queued on the dialog's thread; a call still waiting when the dialog goes is dropped with it.
    QMetaObject::invokeMethod(
        this, [this] { listFoundFiles(); }, Qt::QueuedConnection);
}

void FileSelectionDialog::buildDialog() {
    setWindowTitle(QStringLiteral("Select"));
    setObjectName(QStringLiteral("fileSelectionDialog"));

    auto* menus = new QMenuBar(this);
    QMenu* files = menus->addMenu(QStringLiteral("&Files"));
    QAction* close = files->addAction(QStringLiteral("&Close"), this, &QDialog::reject);
    close->setObjectName(QStringLiteral("closeAction"));
    QMenu* display = menus->addMenu(QStringLiteral("&Display"));
    gridAction = display->addAction(grid_picture(), QStringLiteral("&Grid"));
    gridAction->setObjectName(QStringLiteral("gridAction"));
    gridAction->setCheckable(true);
    connect(gridAction, &QAction::triggered, this, &FileSelectionDialog::toggleGrid);

    auto* tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("selectionToolbar"));
    tools->setIconSize(QSize(18, 17));
    tools->setMovable(false);
    tools->addSeparator();
    tools->addAction(gridAction);
    tools->addSeparator();
    QAction* tick = tools->addAction(tick_all_picture(), QStringLiteral("&Tick all"), this,
                                     &FileSelectionDialog::tickAll);
    tick->setObjectName(QStringLiteral("tickAllAction"));
    QAction* untick = tools->addAction(untick_all_picture(), QStringLiteral("&Untick all"), this,
                                       &FileSelectionDialog::untickAll);
    untick->setObjectName(QStringLiteral("untickAllAction"));
    tools->addSeparator();
    QAction* print = tools->addAction(printer_picture(), QStringLiteral("Print list"), this,
                                      &FileSelectionDialog::printList);
    print->setObjectName(QStringLiteral("printAction"));

    // The keys of the toolbar's commands and of sorting, which the mouse reaches on the toolbar and
    // the headings: the keys that file lists and picture programs give select all and select none,
    // and Ctrl with the number of a column to sort by it. The "Display" menu lists them all.
    tick->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    untick->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    display->addSeparator();
    display->addAction(tick);
    display->addAction(untick);
    display->addSeparator();
    const QStringList sortNames{QStringLiteral("sortByFilesAction"),
                                QStringLiteral("sortBySizeAction")};
    const QStringList sortTexts{QStringLiteral("Sort by &files"), QStringLiteral("Sort by &size")};
    for (int column = 0; column < sortNames.size(); ++column) {
        QAction* sort =
            display->addAction(sortTexts[column], this, [this, column] { sortBy(column); });
        sort->setObjectName(sortNames[column]);
        sort->setShortcut(sort_key(column));
    }
    for (QAction* each : {tick, untick}) {
        each->setToolTip(
            QStringLiteral("%1 (%2)").arg(each->text().remove(QLatin1Char('&')),
                                          each->shortcut().toString(QKeySequence::NativeText)));
    }

    buildList();
    QLayout* buttons = buildButtons();
    auto* body = new QHBoxLayout;
    body->addWidget(list, 1);
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menus);
    layout->addWidget(tools);
    layout->addLayout(body, 1);
    list->setFocus();
}

void FileSelectionDialog::buildList() {
    list = new QTreeWidget(this);
    list->setObjectName(QStringLiteral("fileList"));
    list->setColumnCount(2);
    list->setHeaderLabels({heading(0, 0), QStringLiteral("Size")});
    list->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    list->setColumnWidth(0, 300);
    list->setColumnWidth(1, 90);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setMouseTracking(true); // rows are hot-tracked under the pointer
    list->setItemDelegate(new GridDelegate(list));
    list->setProperty("gridLines", true); // on from the opening
    gridAction->setChecked(true);
    list->header()->setSectionsClickable(true);
    list->headerItem()->setToolTip(0, QStringLiteral("Click to sort by file name (%1)")
                                          .arg(sort_key(0).toString(QKeySequence::NativeText)));
    list->headerItem()->setToolTip(1, QStringLiteral("Click to sort by size (%1)")
                                          .arg(sort_key(1).toString(QKeySequence::NativeText)));
    list->header()->setStretchLastSection(false);
    list->setMinimumSize(420, 280);
    connect(list->header(), &QHeaderView::sectionClicked, this, &FileSelectionDialog::sortBy);
    connect(list, &QTreeWidget::itemDoubleClicked, this, &FileSelectionDialog::openFile);
    connect(list, &QTreeWidget::itemChanged, this, &FileSelectionDialog::rowChanged);
}

QLayout* FileSelectionDialog::buildButtons() {
    auto button = [this](const char* text, const char* name) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    okButton = button("OK", "okButton");
    okButton->setDefault(true);
    QPushButton* cancel = button("Cancel", "cancelButton");
    QPushButton* printButton = button("Print list", "printButton");
    QPushButton* helpButton = button("Help", "helpButton");
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(printButton, &QPushButton::clicked, this, &FileSelectionDialog::printList);
    connect(helpButton, &QPushButton::clicked, this, &FileSelectionDialog::openHelp);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* each : {okButton, cancel, printButton, helpButton}) {
        buttons->addWidget(each);
    }
    buttons->addStretch();
    return buttons;
}

void FileSelectionDialog::listFoundFiles() {
    if (!reading) {
        return; // stopped: what is listed stays as it is
    }
    std::vector<FoundFile> taken;
    bool more = false;
    bool finished = false;
    {
        const std::lock_guard lock(foundLock);
        const auto count = std::min(found.size(), rows_per_turn(list->topLevelItemCount()));
        const auto end = found.begin() + static_cast<std::ptrdiff_t>(count);
        taken.assign(std::make_move_iterator(found.begin()), std::make_move_iterator(end));
        found.erase(found.begin(), end);
        more = !found.empty();
        finished = readerDone && !more;
        listingPosted = more;
    }
    if (!taken.empty()) {
        int pickable = 0;
        {
            const QSignalBlocker quiet(list);
            // Each file goes on top of those found before it, one at a time: the list makes room
            // at its top at once, where a group put there would push the rows below for each row.
            for (const FoundFile& file : taken) {
                auto* row = new FileRow(file, icons->of(file.path));
                pickable += row->pickable() ? 1 : 0;
                list->insertTopLevelItem(0, row);
            }
        }
        tickedRows += pickable;
        showCounts();
    }
    if (more) {
        postListing(); // the rest on the next turns, after the events waiting meanwhile
    } else if (finished) {
        endReading();
    }
}

void FileSelectionDialog::endReading() {
    reading = false;
    // Every row was ticked when it was added; the heading shows the final counts.
    showCounts();
    emit readingFinished();
}

void FileSelectionDialog::stopReading() {
    if (!reading) {
        return;
    }
    // The reader ends on its own soon after; the dialog does not wait for it.
    reader.request_stop();
    {
        const std::lock_guard lock(foundLock);
        found.clear();
    }
    endReading();
}

void FileSelectionDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && isReading()) {
        stopReading();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FileSelectionDialog::setAllTicks(bool ticked) {
    const Qt::CheckState state = ticked ? Qt::Checked : Qt::Unchecked;
    int count = 0;
    {
        const QSignalBlocker quiet(list);
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            auto* item = static_cast<FileRow*>(list->topLevelItem(row));
            if (item->pickable()) {
                item->setCheckState(0, state);
                count += ticked ? 1 : 0;
            }
        }
    }
    list->viewport()->update();
    tickedRows = count;
    showCounts();
}

void FileSelectionDialog::showCounts() {
    list->headerItem()->setText(0, heading(list->topLevelItemCount(), tickedRows));
}

void FileSelectionDialog::rowChanged(QTreeWidgetItem*, int column) {
    if (column != 0) {
        return;
    }
    int ticked = 0;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        if (list->topLevelItem(row)->checkState(0) == Qt::Checked) {
            ++ticked;
        }
    }
    tickedRows = ticked;
    showCounts();
}

void FileSelectionDialog::tickAll() {
    setAllTicks(true);
}

void FileSelectionDialog::untickAll() {
    setAllTicks(false);
}

void FileSelectionDialog::toggleGrid() {
    list->setProperty("gridLines", !list->property("gridLines").toBool());
    gridAction->setChecked(list->property("gridLines").toBool());
    list->viewport()->update();
}

void FileSelectionDialog::sortBy(int column) {
    // Always ascending, however often the heading is clicked.
    list->sortItems(column, Qt::AscendingOrder);
    list->header()->setSortIndicatorShown(false);
}

void FileSelectionDialog::openFile() {
    const auto chosen = list->selectedItems();
    if (chosen.isEmpty()) {
        return;
    }
    // The first selected row in display order.
    QTreeWidgetItem* first = *std::min_element(
        chosen.begin(), chosen.end(), [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
            return list->indexOfTopLevelItem(a) < list->indexOfTopLevelItem(b);
        });
    // A picture the desktop cannot show is not reported.
    opener(file_url(first->data(0, path_role).toByteArray().toStdString()), *this, [](bool) {});
}

void FileSelectionDialog::openHelp() {
    QUrl url = file_url(help);
    url.setFragment(QString::fromLatin1(help_anchor::picking_files.data(),
                                        static_cast<qsizetype>(help_anchor::picking_files.size())));
    open_or_view(*this, url, opener, OwnViewer::html);
}

std::vector<PrintedRow> FileSelectionDialog::rows() const {
    std::vector<PrintedRow> shown;
    shown.reserve(static_cast<std::size_t>(list->topLevelItemCount()));
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = list->topLevelItem(row);
        shown.push_back({item->text(0), item->text(1)});
    }
    return shown;
}

void FileSelectionDialog::printTo(QPrinter& printer) {
    print_file_list(printer, rows());
}

void FileSelectionDialog::printList() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    printTo(printer);
}

void FileSelectionDialog::accept() {
    stopReading();
    std::vector<std::string> ticked;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = list->topLevelItem(row);
        if (item->checkState(0) == Qt::Checked) {
            ticked.push_back(item->data(0, path_role).toByteArray().toStdString());
        }
    }
    selection.assign(std::move(ticked));
    QDialog::accept();
}

void FileSelectionDialog::reject() {
    stopReading();
    selection.clear();
    QDialog::reject();
}

} // namespace pixavo
