/*
 * A two-page details window: a host list backed by monitorModel_, and an event list read from a
 * log file, switched by a tab bar. One column of buttons serves both pages, and each page shows
 * only its own buttons. Buttons, context menus and shortcuts all end in OnCommand with a numeric
 * id; menu actions carry that id as their object name. The constructor builds the controls, loads
 * the column widths before the placement, fills the model and then registers a notification sink
 * with the frame. The destructor unregisters the sink and writes placement, columns and defaults
 * once; reject only records the placement for that write.
 */
#include "ui/details/CDetailsDlg.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTabBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <new>

#include "model/HostStore.h"
#include "model/SettingsKeys.h"
#include "engine/FrameServices.h"
#include "eventlog/EventLog.h"
#include "desktop/FileDialogs.h"
#include "desktop/MessageBoxes.h"
#include "desktop/Modal.h"
#include "desktop/ScreenFit.h"
#include "shell/CSystemTray.h"
#include "shell/Help.h"
#include "shell/PauseMenu.h"
#include "ui/details/ProgramMenu.h"
#include "ui/details/StatusImages.h"
#include "ui/details/UptimeRefresher.h"
#include "ui/history/CHistoryDlg.h"
#include "ui/options/OptionsSheets.h"
#include "ui/options/PropertySheet.h"

namespace kestrelon {
namespace {

// The ids double as the object names of buttons, lists and menu actions, which is how the windows
// are looked up by name.
enum Command {
  kClose = 2,
  kAdd = 1008, kEdit = 1009, kRemove = 1010, kStopSound = 1011, kRefreshMonitor = 1012,
  kMonitorOptions = 1013, kOpen = 1015, kRefreshEvents = 1016, kEventsOptions = 1017,
  kHistory = 1310,
  kPauseFirst = 1430, kResume = 1434,  // the pause lengths are 1430-1433
};
// The buttons each page shows. kClose is in neither list, so it stays visible on both pages.
constexpr int kMonitorButtons[] = {kAdd, kEdit, kRemove, kStopSound, kRefreshMonitor,
                                   kMonitorOptions};
constexpr int kEventsButtons[] = {kOpen, kRefreshEvents, kEventsOptions};
// The show states stored under kShowStateKey: 1 for a normal window, 3 for a maximized one.
constexpr int kShowNormal = 1;
constexpr int kShowMaximized = 3;

void SetupList(QTreeView& list, int id) {
  list.setObjectName(QString::number(id));
  list.setRootIsDecorated(false);
  list.setItemsExpandable(false);
  list.setUniformRowHeights(true);
  list.setAllColumnsShowFocus(true);
  list.setSelectionBehavior(QAbstractItemView::SelectRows);
  list.setEditTriggers(QAbstractItemView::NoEditTriggers);
  list.setIconSize(kStatusImageSize);
  list.setContextMenuPolicy(Qt::CustomContextMenu);
  // Column widths are saved and loaded by index, so the order must not change.
  list.header()->setSectionsMovable(false);  // column i stays column i
}

QAction* AddMenuItem(QMenu& menu, int id, const QString& text, bool enabled = true) {
  QAction* action = menu.addAction(text);
  // ShowMenu reads this name back with toInt to find the command.
  action->setObjectName(QString::number(id));
  action->setEnabled(enabled);
  return action;
}

}  // namespace

CDetailsDlg::CDetailsDlg(DetailsFrame& frame, QWidget* parent)
    : QDialog(parent), frame_(frame), editor_(frame, monitorModel_, defaults_, this) {
  setWindowTitle(QString::fromLatin1(kDetailsTitle));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);
  BuildControls();
  Profile& settings = frame_.Settings();
  // Only the monitor columns take the first-run flag.
  monitorColumns_->Load(settings, frame_.FirstRun());
  eventsColumns_->Load(settings);
  LoadPlacement();  // the factory size follows the columns
  FitOnShow(*this);  // with the desktop's frame, known only then
  defaults_ = LoadDefaults(settings);
  monitorModel_.Fill(frame_.Hosts(), frame_.Monitoring());
  // Matches the frame's sound state now. Later, WM_SOUND_PLAYING enables the button and StopSound
  // disables it.
  buttons_[kStopSound]->setEnabled(frame_.SoundPlaying());
  UpdateWindowIcon();
  ShowMonitorPage();
  tabs_->setFocus();
  StartUptimes();

  editor_.onAllRemoved = [this] { setWindowIcon(CSystemTray::LoadIcon(IDI_MONITOR_RUNNING)); };
  // Installed last, so a notification only arrives once the model and buttons exist. The
  // destructor clears it before the dialog goes away.
  frame_.SetDetailsSink(
      [this](int message, int wParam, int lParam) { OnNotification(message, wParam, lParam); });
}

CDetailsDlg::~CDetailsDlg() {
  frame_.SetDetailsSink(nullptr);
  // SaveState writes what reject last stored, or the loaded placement if the window was never
  // rejected.
  SaveState();
}

void CDetailsDlg::BuildControls() {
  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("1006"));
  tabs_->setExpanding(false);
  tabs_->addTab(TabImage(DetailsTab::Monitor), tr("Monitor"));
  tabs_->addTab(TabImage(DetailsTab::Events), tr("Events"));
  connect(tabs_, &QTabBar::currentChanged, this,
          [this](int tab) { tab == 0 ? ShowMonitorPage() : ShowEventsPage(); });

  monitorList_ = new QTreeView(this);
  SetupList(*monitorList_, 1007);
  monitorList_->setAccessibleName(tr("Hosts"));
  monitorList_->setModel(&monitorModel_);
  monitorList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The monitor list cannot be sorted by clicking a title. The events header's titles are made
  // clickable again after each load.
  monitorList_->header()->setSectionsClickable(false);
  monitorColumns_ = std::make_unique<ListColumns>(*monitorList_->header(), kMonitorColumnKeys,
                                                  kMonitorColumns, kMonitorSection);
  connect(monitorList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &CDetailsDlg::UpdateEditRemove);
  connect(monitorList_, &QTreeView::doubleClicked, this,
          [this] { editor_.EditHost(SelectedHostRows()); });
  connect(monitorList_, &QWidget::customContextMenuRequested, this,
          [this] { ShowMenu(MonitorContextMenu(), QCursor::pos()); });

  eventsList_ = new CSortListCtrl(this);
  SetupList(*eventsList_, 1014);
  eventsList_->setAccessibleName(tr("Events"));
  eventsColumns_ = std::make_unique<ListColumns>(eventsList_->Header(), kEventsColumnKeys,
                                                 kEventsColumns, kEventsSection);
  connect(eventsList_, &QWidget::customContextMenuRequested, this,
          [this] { ShowMenu(EventsContextMenu(), QCursor::pos()); });
  // Both lists report to eventFilter, which opens their menus from the keyboard.
  for (QTreeView* list : {monitorList_, static_cast<QTreeView*>(eventsList_)}) list->installEventFilter(this);

  auto* upper = new QVBoxLayout;
  // Both pages' buttons share one window, so keys only clash between buttons of one page.
  // "&Remove" and the events page's "&Refresh" both use R, so the monitor page's Refresh uses
  // "Re&fresh". The events page has "&Open...", so its Options uses "O&ptions...". QT_TR_NOOP only
  // marks the texts for extraction; tr translates them here.
  for (auto [id, text] : {std::pair{kAdd, QT_TR_NOOP("&Add...")}, {kEdit, QT_TR_NOOP("&Edit...")},
                          {kRemove, QT_TR_NOOP("&Remove")}, {kStopSound, QT_TR_NOOP("&Stop Sound")},
                          {kOpen, QT_TR_NOOP("&Open...")}})
    upper->addWidget(AddButton(id, tr(text)));
  auto* lower = new QVBoxLayout;
  for (auto [id, text] : {std::pair{kRefreshMonitor, QT_TR_NOOP("Re&fresh")},
                          {kRefreshEvents, QT_TR_NOOP("&Refresh")},
                          {kMonitorOptions, QT_TR_NOOP("&Options...")},
                          {kEventsOptions, QT_TR_NOOP("O&ptions...")},
                          {kClose, QT_TR_NOOP("&Close")}})
    lower->addWidget(AddButton(id, tr(text)));
  // Edit and Remove wait for a selection (see UpdateEditRemove), and Stop Sound waits for sound.
  buttons_[kEdit]->setEnabled(false);
  buttons_[kRemove]->setEnabled(false);
  buttons_[kStopSound]->setEnabled(false);

  auto* buttonColumn = new QVBoxLayout;
  buttonColumn->addLayout(upper);
  buttonColumn->addStretch(1);
  buttonColumn->addLayout(lower);
  auto* page = new QHBoxLayout;
  // Both lists sit side by side in the layout, but one of them is always hidden.
  page->addWidget(monitorList_, 1);
  page->addWidget(eventsList_, 1);
  page->addLayout(buttonColumn);
  auto* window = new QVBoxLayout(this);
  window->setMenuBar(BuildProgramMenu(frame_, this));
  window->addWidget(tabs_);
  window->addLayout(page, 1);

  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, [this] { ShowHelp(this, QStringLiteral("Kestrelon.htm")); });
  AddTabSwitchKeys(*tabs_, *this);
  auto* history = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this);
  // Ctrl+H does nothing while the events page is shown.
  connect(history, &QShortcut::activated, this, [this] {
    if (monitorList_->isVisible()) OnCommand(kHistory);
  });
}

QPushButton* CDetailsDlg::AddButton(int id, const QString& text) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(QString::number(id));
  // Enter with a list or the tabs focused closes the window: no button may
  // take it over as the dialog's default.
  button->setAutoDefault(false);
  connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
  // Every button is kept by its id, and the rest of the class reaches it through buttons_.
  buttons_[id] = button;
  return button;
}

QSize CDetailsDlg::TemplateSize() const {
  // 350 x 209 dialog units of the window's font.
  const QFontMetrics metrics(font());
  // A horizontal dialog unit is a quarter of the average character width, and a vertical one an
  // eighth of the font height. With a width of 7 and a height of 16 px this gives 350*7/4 = 612 by
  // 209*16/8 = 418.
  return {350 * metrics.averageCharWidth() / 4, 209 * metrics.height() / 8};
}

// Wide enough for the monitor list's columns as they are, scroll bar and
// buttons beside them; never narrower than the template.
QSize CDetailsDlg::FactorySize() {
  // The layout is activated first so the size hints reflect the controls as built. besideList is
  // everything in the window's width except the list: buttons, spacing and margins.
  layout()->activate();
  const int besideList = layout()->sizeHint().width() - monitorList_->sizeHint().width();
  // The list needs the sum of its shown column widths, a frame on both sides and a vertical scroll
  // bar.
  const int list = monitorList_->header()->length() + 2 * monitorList_->frameWidth() +
                   style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, monitorList_);
  const QSize size = TemplateSize();
  return {std::max(size.width(), list + besideList), size.height()};
}

void CDetailsDlg::LoadPlacement() {
  const QScreen* screen = this->screen();
  // Without a screen, a template-sized area at the origin stands in for the desktop.
  const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), TemplateSize());
  // Never below the template, unless the screen is smaller still.
  setMinimumSize(TemplateSize().boundedTo(available.size()));
  const QSize size = FactorySize().boundedTo(available.size());
  // The default is the factory size, centred on the available area.
  placement_.normal = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, available);
  placement_.showState = kShowNormal;

  Profile& settings = frame_.Settings();
  QRect& r = placement_.normal;
  // Each stored key overrides its default, so a profile that lacks some keys gets the centred
  // rectangle for those edges.
  placement_.showState = settings.GetInt(kWindowSection, kShowStateKey, placement_.showState);
  const int left = settings.GetInt(kWindowSection, kLeftKey, r.left());
  const int top = settings.GetInt(kWindowSection, kTopKey, r.top());
  // Right and bottom are stored as left + width and top + height, the same way SaveState writes
  // them.
  const int right = settings.GetInt(kWindowSection, kRightKey, r.left() + r.width());
  const int bottom = settings.GetInt(kWindowSection, kBottomKey, r.top() + r.height());
  // Stored on another screen or at another scale, it may not fit this one.
  r = FittedRect(QRect(QPoint(left, top), QSize(right - left, bottom - top)), available);

  setGeometry(r);
  // Maximized after the geometry is set, so the stored rectangle stays the normal one to return
  // to.
  if (placement_.showState == kShowMaximized) setWindowState(Qt::WindowMaximized);
}

void CDetailsDlg::StorePlacement() {
  placement_.showState = isMaximized() ? kShowMaximized : kShowNormal;
  // normalGeometry gives the unmaximized rectangle even while the window is maximized.
  placement_.normal = normalGeometry();
}

void CDetailsDlg::reject() {
  StorePlacement();
  QDialog::reject();
}

void CDetailsDlg::SaveState() {
  // Saves only once, however many times it is called.
  if (saved_) return;
  saved_ = true;
  Profile& settings = frame_.Settings();
  const QRect& r = placement_.normal;
  settings.WriteInt(kWindowSection, kShowStateKey, placement_.showState);
  settings.WriteInt(kWindowSection, kLeftKey, r.left());
  settings.WriteInt(kWindowSection, kTopKey, r.top());
  settings.WriteInt(kWindowSection, kRightKey, r.left() + r.width());
  settings.WriteInt(kWindowSection, kBottomKey, r.top() + r.height());
  monitorColumns_->Save(settings);
  eventsColumns_->Save(settings);
  SaveDefaults(settings, defaults_);
}

void CDetailsDlg::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // The keypad's Enter carries the keypad modifier and is Enter all the same.
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    // A focused button takes Enter; anywhere else Enter is OK, which closes
    // the window without taking its current placement.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
      button->click();
    else
      accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CDetailsDlg::OnNotification(int message, int wParam, int lParam) {
  // Any other message is ignored.
  if (message == WM_PROGRAM_STATUS)
    UpdateWindowIcon();
  else if (message == WM_HOST_STATUS)
    monitorModel_.OnHostStatus(wParam, lParam, frame_.Hosts());
  else if (message == WM_SOUND_PLAYING)
    buttons_[kStopSound]->setEnabled(true);
  else if (message == WM_HOSTS_RELOADED)
    monitorModel_.Fill(frame_.Hosts(), frame_.Monitoring());
  else if (message == WM_PAUSES_CHANGED)
    monitorModel_.RefreshPauses(frame_.Hosts());
}

void CDetailsDlg::PauseSelectedHosts(std::int64_t until) {
  const std::vector<int> rows = SelectedHostRows();
  // Nothing is paused without a selection. An until of 0 comes from Resume.
  if (rows.empty()) return;
  frame_.PauseAlerts(rows, until);
  // The list shows the new pauses at once, without waiting for WM_PAUSES_CHANGED.
  monitorModel_.RefreshPauses(frame_.Hosts());
}

void CDetailsDlg::UpdateWindowIcon() { setWindowIcon(frame_.TrayIcon()); }

void CDetailsDlg::OnCommand(int id) {
  switch (id) {
    case kAdd: editor_.AddHost(); break;
    case kEdit: editor_.EditHost(SelectedHostRows()); break;
    case kRemove: editor_.RemoveHosts(SelectedHostRows()); break;
    case kStopSound: StopSound(); break;
    case kRefreshMonitor: editor_.RefreshMonitor(); break;
    case kMonitorOptions:
      RunMonitorOptions(this, defaults_, *monitorColumns_, frame_.Metrics());
      uptime_->Refresh();  // an uptime column just shown fills at once
      break;
    case kOpen: OpenEventFile(); break;
    case kRefreshEvents: LoadEventFile(QString::fromLatin1(kEventLogFile)); break;
    case kEventsOptions: RunEventsOptions(this, *eventsColumns_); break;
    case kClose: reject(); break;
    case kHistory: ShowHistory(); break;
    case kResume: PauseSelectedHosts(0); break;
    default:
      // Pause ids map to a choice counted from 0, so 1432 is choice 2, timed from the model's
      // current UTC time. Any other id is ignored.
      if (id >= kPauseFirst && id < kPauseFirst + kPauseChoices)
        PauseSelectedHosts(PauseUntil(id - kPauseFirst, monitorModel_.utcNow()));
      break;
  }
}

std::vector<int> CDetailsDlg::SelectedHostRows() const {
  std::vector<int> rows;
  // selectedRows gives one index per fully selected row. Sorting makes the order independent of
  // the order of clicks.
  for (const QModelIndex& index : monitorList_->selectionModel()->selectedRows())
    rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void CDetailsDlg::UpdateEditRemove() {
  const std::size_t selected = SelectedHostRows().size();
  // The same rules the context menu uses: Edit needs exactly one host, Remove at least one.
  buttons_[kEdit]->setEnabled(selected == 1);
  buttons_[kRemove]->setEnabled(selected >= 1);
}

void CDetailsDlg::StartUptimes() {
  UptimeRefresher::Hooks hooks;
  hooks.wanted = [this] {
    // The refresher is told uptimes are wanted while either uptime column has a width above zero.
    return monitorColumns_->Width(kUptimeDayColumn) > 0 || monitorColumns_->Width(kUptimeMonthColumn) > 0;
  };
  hooks.series = [this] { return monitorModel_.Series(); };
  hooks.apply = [this](const std::vector<SeriesKey>& series, const std::vector<Uptimes>& uptimes) {
    monitorModel_.SetUptimes(series, uptimes);
  };
  hooks.now = [this] { return frame_.HistoryNow(); };
  uptime_ = new UptimeRefresher(frame_.HistoryPath(), std::move(hooks), this);
  uptime_->Refresh();
}

void CDetailsDlg::ShowHistory() {
  const std::vector<int> rows = SelectedHostRows();
  // Opens only for exactly one selected host; Ctrl+H on no selection or a multiple one does
  // nothing.
  if (rows.size() != 1) return;
  CHistoryDlg history(frame_.Hosts().Get(rows.front()), frame_.HistoryPath(),
                      frame_.HistoryState(), [this] { return frame_.HistoryNow(); }, this);
  RunModal(history);
}

void CDetailsDlg::StopSound() {
  frame_.StopSound();
  buttons_[kStopSound]->setEnabled(false);
}

void CDetailsDlg::ShowMonitorPage() {
  eventsList_->hide();
  for (int id : kEventsButtons) buttons_[id]->hide();
  monitorList_->show();
  for (int id : kMonitorButtons) buttons_[id]->show();
}

void CDetailsDlg::ShowEventsPage() {
  monitorList_->hide();
  for (int id : kMonitorButtons) buttons_[id]->hide();
  eventsList_->show();
  for (int id : kEventsButtons) buttons_[id]->show();
  // The default log is read again each time the events page is shown, so it is up to date.
  LoadEventFile(QString::fromLatin1(kEventLogFile));
}

void CDetailsDlg::LoadEventFile(const QString& path) {
  // Titles do not react to clicks while the rows are replaced; the list's
  // own sort state stays, only the arrow goes.
  eventsList_->setEnabled(false);
  CSortHeaderCtrl& header = eventsList_->Header();
  // -1 clears the arrow from every column.
  header.SetSortArrow(-1, false);
  header.setSectionsClickable(false);
  EventsModel& model = eventsList_->Model();
  try {
    // encodeName turns the path into the file system's 8-bit encoding for the reader.
    model.SetFileRows(ReadEventFile(QFile::encodeName(path).toStdString()));
  } catch (const std::bad_alloc&) {
    // The reader keeps within a budget; should memory run out all the same,
    // this load is refused and monitoring goes on.
    model.Clear();
    MessageBoxes::Error(tr("The event log is too large to be shown."), this);
  }
  // A note row, when the model has one, spans all columns.
  if (model.NoteRow() >= 0) eventsList_->setFirstColumnSpanned(model.NoteRow(), {}, true);
  header.setSectionsClickable(true);
  eventsList_->setEnabled(true);
}

void CDetailsDlg::OpenEventFile() {
  // A typed name that names no file is taken too: the list then stays empty.
  const QString path = FileDialogs::GetOpenFileName(nullptr, tr("LOG Files (*.log)"),
                                                    FileDialogs::Existing::NotRequired);
  if (!path.isEmpty()) LoadEventFile(path);
}

std::unique_ptr<QMenu> CDetailsDlg::MonitorContextMenu() {
  const std::size_t selected = SelectedHostRows().size();
  // The menu is built anew for each use, so the enabled items follow the selection and sound state
  // at that moment.
  auto menu = std::make_unique<QMenu>(this);
  menu->setObjectName(QStringLiteral("124"));
  AddMenuItem(*menu, kAdd, tr("&Add..."));
  AddMenuItem(*menu, kEdit, tr("&Edit..."), selected == 1);
  AddMenuItem(*menu, kRemove, tr("&Remove"), selected >= 1);
  menu->addSeparator();
  AddPauseMenu(*menu, kPauseFirst, kResume, selected >= 1);
  menu->addSeparator();
  AddMenuItem(*menu, kStopSound, tr("&Stop Sound"), frame_.SoundPlaying());
  menu->addSeparator();
  AddMenuItem(*menu, kRefreshMonitor, tr("Re&fresh"));
  menu->addSeparator();
  AddMenuItem(*menu, kMonitorOptions, tr("&Options..."));
  menu->addSeparator();
  AddMenuItem(*menu, kClose, tr("&Close"));
  menu->addSeparator();
  QAction* history = AddMenuItem(*menu, kHistory, tr("&History..."), selected == 1);
  // Shown beside the item; the window's own shortcut does the work.
  history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
  // The key is shown beside the item, but it only fires while the menu widget itself has focus.
  history->setShortcutContext(Qt::WidgetShortcut);
  return menu;
}

std::unique_ptr<QMenu> CDetailsDlg::EventsContextMenu() {
  auto menu = std::make_unique<QMenu>(this);
  menu->setObjectName(QStringLiteral("125"));
  AddMenuItem(*menu, kOpen, tr("&Open"));
  menu->addSeparator();
  AddMenuItem(*menu, kRefreshEvents, tr("&Refresh"));
  menu->addSeparator();
  AddMenuItem(*menu, kEventsOptions, tr("O&ptions..."));
  menu->addSeparator();
  AddMenuItem(*menu, kClose, tr("&Close"));
  return menu;
}

void CDetailsDlg::ShowMenu(std::unique_ptr<QMenu> menu, const QPoint& globalPos) {
  // exec blocks until an item is chosen or the menu is dismissed; on dismissal it returns null and
  // nothing runs. The menu is deleted when ShowMenu returns.
  if (QAction* chosen = menu->exec(globalPos)) OnCommand(chosen->objectName().toInt());
}

// Below the current row's first cell, or the list's top left without one.
QPoint CDetailsDlg::KeyboardMenuPos(const QTreeView& list) const {
  const QRect row = list.visualRect(list.currentIndex());
  // visualRect is invalid when there is no current row, and it is relative to the viewport, hence
  // the mapping through viewport().
  const QPoint at = row.isValid() ? row.bottomLeft() : QPoint(0, 0);
  return list.viewport()->mapToGlobal(at);
}

// The Menu key reaches a list as a keyboard context menu event; Shift+F10
// as a key. Either opens the menu at the current row, not at the mouse.
bool CDetailsDlg::eventFilter(QObject* watched, QEvent* event) {
  bool fromKeyboard = false;
  if (event->type() == QEvent::ContextMenu)
    fromKeyboard = static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    fromKeyboard = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
  }
  // Mouse context menus and other keys go on as usual, ending in customContextMenuRequested for a
  // right click.
  if (!fromKeyboard) return QDialog::eventFilter(watched, event);
  if (watched == monitorList_) ShowMenu(MonitorContextMenu(), KeyboardMenuPos(*monitorList_));
  else if (watched == eventsList_) ShowMenu(EventsContextMenu(), KeyboardMenuPos(*eventsList_));
  else return QDialog::eventFilter(watched, event);
  // Consumed, so the list does not open a second menu or handle the key itself.
  return true;
}

}  // namespace kestrelon
