// Layout of the main window, start-up, the settings file and the window
// placement.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QToolButton>
#include <QUrl>

#include "windows/UF_Main.h"
#include "core/job_settings.h"
#include "core/settings_table.h"
#include "platform/folders.h"
#include "windows/UF_Review.h"
#include "windows/UF_Util_MP3.h"
#include "widgets/browse_edit.h"
#include "widgets/choice_list.h"
#include "widgets/colours.h"
#include "widgets/elided_label.h"
#include "widgets/focus_mark.h"
#include "widgets/image_list_box.h"
#include "widgets/link_label.h"
#include "widgets/panel.h"
#include "widgets/progress_bar.h"
#include "widgets/radio_group.h"
#include "widgets/status_bar.h"
#include "widgets/text.h"
#include "widgets/text_edit.h"

TF_Main* F_Main = nullptr;

namespace {

const char* const kPlacementFileName = "datas.ini";
const char* const kPlacementSection = "F_Main";
// Under the user's configuration folder: where the placement goes when the
// program's own folder cannot be written (an installed program).
const char* const kConfigFolderName = "Quillon";
const char* const kVersionText = "Quillon V" QUILLON_VERSION;
const char* const kInitials = "QD";
const char* const kDownloadUrl = "https://quillon.invalid/download";
const char* const kSiteUrl = "https://quillon.invalid";
const char* const kSiteCaption = "www.quillon.invalid";
const char* const kDropHint = "Drag and drop MP3 files or folder contains MP3 from explorer to the file list ...";

const QColor kSteelBlue(0, 128, 192);
const QColor kListBorderFace(232, 232, 234);
const QColor kListFace(247, 247, 247);
const QColor kLinkBlue(0, 0, 255);
const QColor kSilver(192, 192, 192);
constexpr int kGradientSteps = 100;

// Tahoma is narrower than DejaVu Sans: the condensed face, where installed,
// keeps the captions inside the places the layout gives them.
QFont BaseFont() {
  QFont f("DejaVu Sans", 8);
  f.setStretch(QFont::SemiCondensed);
  return f;
}

}  // namespace

QFont WindowFont() { return BaseFont(); }

namespace {

QFont Bold(QFont f) {
  f.setBold(true);
  return f;
}

QLabel* MakeLabel(QWidget* parent, const char* text, int left, int top, bool bold = false) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  if (bold) label->setFont(Bold(label->font()));
  label->move(left, top);
  label->adjustSize();
  return label;
}

RadioGroup* MakeRadioGroup(QWidget* parent, const char* caption, const std::vector<std::string>& items,
                           QRect geometry) {
  auto* group = new RadioGroup(parent);
  group->setGeometry(geometry);
  group->SetCaption(caption);
  group->SetItems(items);
  return group;
}

TextEdit* MakeEdit(QWidget* parent, QRect geometry) {
  auto* edit = new TextEdit(parent);
  edit->setGeometry(geometry);
  edit->SetText(std::string(ContactText));
  return edit;
}

ChoiceList* MakeList(QWidget* parent, const std::vector<std::string>& items, QRect geometry) {
  auto* list = new ChoiceList(parent);
  list->setGeometry(geometry);
  list->SetItems(items);
  return list;
}

QPushButton* MakePictureButton(QWidget* parent, const char* caption, const QPixmap& picture, QRect geometry) {
  auto* button = new QPushButton(QIcon(picture), QString::fromUtf8(caption), parent);
  button->setIconSize(picture.size());
  button->setFocusPolicy(Qt::NoFocus);
  button->setGeometry(geometry);
  return button;
}

// The tag panels' labels: one per field, at the same places in both panels.
constexpr int kTagLabelTops[] = {24, 44, 64, 83, 102, 122, 140, 159};
const char* const kTagLabelCaptions[] = {"Title :", "Artist : ", "Album : ", "Comment : ",
                                         "Date : ",  "Track : ",  "Genre :", "Category :"};
constexpr int kTagLabelLeft = 6;

Panel* MakeTagPanel(QWidget* parent, QRect geometry, const char* title, TitleBar*& titleBar,
                    ElidedLabel* (&labels)[8]) {
  auto* panel = new Panel(parent);
  panel->setGeometry(geometry);
  panel->SetFrame(Panel::Frame::LoweredBevel, kSteelBlue);
  panel->setFont(QFont("Arial", 8));
  titleBar = new TitleBar(panel);
  titleBar->setGeometry(1, 1, geometry.width() - 2, 17);
  titleBar->SetCaption(title);
  for (int i = 0; i < 8; ++i) {
    // A long value is cut with "…" and shown whole in the label's tooltip.
    labels[i] = new ElidedLabel(QString::fromUtf8(kTagLabelCaptions[i]), panel);
    labels[i]->setGeometry(kTagLabelLeft, kTagLabelTops[i], geometry.width() - 2 * kTagLabelLeft,
                           QFontMetrics(labels[i]->font()).height());
  }
  return panel;
}

}  // namespace

MainWindowServices MainWindowServices::Defaults() {
  MainWindowServices s;
  s.pickFolder = nullptr;  // the browse edit's own folder dialog
  s.showMessage = [](const QString& text) {
    QMessageBox::warning(QApplication::activeWindow(), QApplication::applicationDisplayName(), text);
  };
  s.confirm = [](const QString& text) {
    return QMessageBox::question(QApplication::activeWindow(), QApplication::applicationDisplayName(), text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
  };
  s.openUrl = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
  s.placementFile = platform::WindowPlacementFile(platform::ExecutableFolder(), kConfigFolderName, kPlacementFileName);
  return s;
}

TF_Main::TF_Main(MainWindowServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      services_(std::move(services)) {
  BuildLayout();
  ConnectHandlers();
  FormCreate(this);
}

TF_Main::~TF_Main() {
  qApp->removeEventFilter(this);
  if (F_Main == this) F_Main = nullptr;
}

void TF_Main::BuildLayout() {
  setWindowTitle("Quillon");
  setWindowIcon(pictures::ProgramIcon());
  setFont(WindowFont());
  setFixedSize(kClientWidth, kClientHeight);
  const QFont bold = Bold(font());

  PNL_Global = new Panel(this);
  PNL_Global->setGeometry(0, 0, kClientWidth, kClientHeight);
  QWidget* g = PNL_Global;

  PNL_Folder = new Panel(g);
  PNL_Folder->setGeometry(6, 8, 281, 28);
  PNL_Folder->SetFrame(Panel::Frame::LoweredBevel, kSteelBlue);
  LBL_Folder = MakeLabel(PNL_Folder, "Folder :", 4, 7, true);
  DED_Folder = new BrowseEdit(PNL_Folder);
  DED_Folder->setGeometry(53, 4, 224, 21);
  if (services_.pickFolder) DED_Folder->SetPicker(services_.pickFolder);

  LBL_Nb_File = MakeLabel(g, "Number of files :", 8, 52, true);
  PNL_Nb_File = new Panel(g);
  PNL_Nb_File->setGeometry(103, 50, 76, 17);
  PNL_Nb_File->SetFrame(Panel::Frame::LoweredBevel, kSteelBlue);
  PNL_Nb_File->setFont(bold);
  PNL_Nb_File->SetCaption("0");
  BTN_Clear_Liste = MakePictureButton(g, "clear list", pictures::WasteBin(), QRect(189, 42, 98, 32));

  IML_1 = pictures::StateFaces();
  LBX_File = new ImageListBox(g);
  LBX_File->setGeometry(7, 81, 280, 306);
  LBX_File->SetImages(IML_1);

  PNL_Liste = new Panel(g);
  PNL_Liste->setGeometry(7, 81, 280, 306);
  PNL_Liste->SetFrame(Panel::Frame::Line, kSteelBlue);
  IMG_Liste = new QLabel(PNL_Liste);
  IMG_Liste->setGeometry(52, 114, 172, 107);
  IMG_Liste->setPixmap(pictures::DropHint());
  IMG_Liste->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  LBL_Info_DDP = new QLabel(QString::fromUtf8(kDropHint), PNL_Liste);
  LBL_Info_DDP->setGeometry(67, 46, 126, 62);
  LBL_Info_DDP->setFont(bold);
  LBL_Info_DDP->setWordWrap(true);
  LBL_Info_DDP->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  PNL_Liste->raise();

  RGP_Nom_Titre = MakeRadioGroup(g, "Title", {"no change", "file name", "custom text ..."}, {293, 3, 228, 81});
  EDT_Nom_Titre_Text = MakeEdit(g, {399, 58, 114, 21});
  RGP_Nom_Artiste =
      MakeRadioGroup(g, "Artist", {"no change", "folder name", "custom text ..."}, {293, 90, 228, 81});
  EDT_Nom_Artist_Text = MakeEdit(g, {400, 145, 113, 21});
  RGP_Nom_Album = MakeRadioGroup(g, "Album", {"no change", "folder name", "custom text ..."}, {293, 177, 228, 81});
  EDT_Nom_Album_Text = MakeEdit(g, {399, 232, 114, 21});
  RGP_Nom_Comment = MakeRadioGroup(g, "Comment", {"no change", "custom text ..."}, {293, 264, 228, 59});
  EDT_Nom_Comment_Text = MakeEdit(g, {400, 297, 113, 21});
  RGP_Nom_Date = MakeRadioGroup(g, "Date", {"no change", "custom date ..."}, {293, 329, 228, 59});
  EDT_Nom_Date = new IntegerEdit(g);
  EDT_Nom_Date->setGeometry(400, 363, 49, 21);
  EDT_Nom_Date->SetText("0");
  RGP_Nom_Track = MakeRadioGroup(g, "Track", {"no change", "automatic numbering"}, {527, 3, 228, 59});
  RGP_Nom_Genre =
      MakeRadioGroup(g, "Genre", {"no change", "custom text ...", "from a list ..."}, {527, 68, 228, 81});
  EDT_Nom_Genre_Text = MakeEdit(g, {634, 101, 113, 21});
  CBX_Nom_Genre_List = MakeList(g, GenreChoices(), {634, 125, 113, 21});
  RGP_Nom_Category =
      MakeRadioGroup(g, "Category", {"no change", "custom text ...", "from a list ..."}, {527, 155, 228, 81});
  EDT_Nom_Category_Text = MakeEdit(g, {634, 187, 113, 21});
  CBX_Nom_Category_List = MakeList(g, CategoryChoices(), {634, 212, 113, 21});
  RGP_Tag = MakeRadioGroup(g, "Tag", {"Force new tag on all MP3 files", "Skip MP3 files already tagged"},
                           {527, 242, 228, 59});

  BTN_Start = MakePictureButton(g, "start", pictures::Tick(), QRect(563, 308, 77, 39));
  BTN_Stop = MakePictureButton(g, "stop", pictures::Cross(), QRect(646, 308, 77, 39));
  BTN_Stop->setEnabled(false);
  BTN_Detail_Frame = new QToolButton(g);
  BTN_Detail_Frame->setGeometry(737, 308, 23, 22);
  BTN_Detail_Frame->setFocusPolicy(Qt::NoFocus);
  BTN_Detail_Frame->hide();

  LBL_Liens_Web = new LinkLabel("Get the latest version here ...", kDownloadUrl, g);
  // Sized to their text: the fallback fonts run wider than the layout's.
  LBL_Liens_Web->move(585, 353);
  LBL_Liens_Web->adjustSize();
  LBL_Site_Zq = new LinkLabel(kSiteCaption, kSiteUrl, g);
  LBL_Site_Zq->move(594, 374);
  LBL_Site_Zq->adjustSize();
  if (services_.openUrl) {
    LBL_Liens_Web->SetOpener(services_.openUrl);
    LBL_Site_Zq->SetOpener(services_.openUrl);
  }

  ElidedLabel* before[8];
  ElidedLabel* after[8];
  PNL_Before = MakeTagPanel(g, {8, 395, 371, 180}, "Actual tags ...", PNL_Titre_Before, before);
  PNL_After = MakeTagPanel(g, {385, 395, 371, 180}, "New tags ...", PNL_Titre_After, after);
  LBL_Titre = before[0], LBL_Artist = before[1], LBL_Album = before[2], LBL_Comment = before[3];
  LBL_Date = before[4], LBL_Track = before[5], LBL_Genre = before[6], LBL_Category = before[7];
  LBL_Titre_New = after[0], LBL_Artist_New = after[1], LBL_Album_New = after[2], LBL_Comment_New = after[3];
  LBL_Date_New = after[4], LBL_Track_New = after[5], LBL_Genre_New = after[6], LBL_Category_New = after[7];

  PNL_Process = new Panel(g);
  PNL_Process->setGeometry(0, 582, kClientWidth, 17);
  PNL_Process->SetColor(Qt::black);
  PNL_Process->SetCaptionColor(Qt::white);
  PNL_Process->setFont(bold);
  PNL_Process->SetCaption("processing 0/0");
  PGB_Progression = new PercentProgressBar(g);
  PGB_Progression->setGeometry(0, 599, kClientWidth, 17);
  PGB_Progression->SetPosition(0);
  STB_Main = new StatusPanelBar(g);
  STB_Main->setGeometry(0, 616, kClientWidth, 19);
  STB_Main->SetText(widgets::FromText(ContactText) + " | " + kVersionText + " | " + kInitials);

  ACT_Undo = new QAction(QString::fromLatin1("Undo the last run"), this);
  ACT_Undo->setShortcut(QKeySequence::Undo);
  ACT_Undo->setShortcutContext(Qt::WindowShortcut);
  ACT_Undo->setEnabled(false);
  addAction(ACT_Undo);
  ACT_Review = new QAction(QString::fromLatin1("Review the changes ..."), this);
  ACT_Review->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  ACT_Review->setShortcutContext(Qt::WindowShortcut);
  addAction(ACT_Review);
  for (QWidget* list : {static_cast<QWidget*>(LBX_File), static_cast<QWidget*>(PNL_Liste)}) {
    list->addActions({ACT_Review, ACT_Undo});
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
  }
  // The gap between the "Tag" group and "start" holds a short link, in a
  // smaller size where the font would not fit it.
  LBL_Review = new LinkLabel("review", QString(), g);
  LBL_Review->setToolTip(ACT_Review->text() + " (" + ACT_Review->shortcut().toString(QKeySequence::NativeText) + ")");
  QFont reviewFont = LBL_Review->font();
  const int reviewRoom = BTN_Start->x() - 2 - RGP_Tag->x();
  while (QFontMetrics(reviewFont).horizontalAdvance(LBL_Review->text()) > reviewRoom && reviewFont.pointSize() > 6)
    reviewFont.setPointSize(reviewFont.pointSize() - 1);
  LBL_Review->setFont(reviewFont);
  LBL_Review->adjustSize();
  LBL_Review->setGeometry(RGP_Tag->x(), BTN_Start->y() + (BTN_Start->height() - LBL_Review->height()) / 2,
                          std::min(LBL_Review->width(), reviewRoom), LBL_Review->height());
  // Every text laid out, the review link included, takes the palette's colours.
  laidOut_ = true;
  ApplyColours();
  SetUpKeyboardAndAccessibility();
}

namespace {

// "Start the run (Ctrl+Return)": what a button does and the key that does it.
QString WithKey(const QString& what, const QKeySequence& key) {
  return what + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + QStringLiteral(")");
}

QShortcut* MakeKey(QWidget* window, const QList<QKeySequence>& keys, const QString& tip, QWidget* tipped,
                   std::function<void()> work) {
  auto* shortcut = new QShortcut(window);
  shortcut->setKeys(keys);
  shortcut->setContext(Qt::WindowShortcut);
  QObject::connect(shortcut, &QShortcut::activated, window, std::move(work));
  tipped->setToolTip(WithKey(tip, keys.front()));
  return shortcut;
}

}  // namespace

void TF_Main::SetUpKeyboardAndAccessibility() {
  // The buttons keep out of the tab order; each has a key instead. A click
  // does nothing on a disabled button, and neither does its key.
  KEY_Start = MakeKey(this, {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)},
                      QStringLiteral("Start the run"), BTN_Start, [this] { BTN_Start->click(); });
  KEY_Stop = MakeKey(this, {QKeySequence(Qt::Key_Escape)}, QStringLiteral("Stop the run or the undo"), BTN_Stop,
                     [this] { BTN_Stop->click(); });
  KEY_Folder = MakeKey(this, {QKeySequence(Qt::CTRL | Qt::Key_O)}, QStringLiteral("Choose a folder to add"),
                       DED_Folder->Button(), [this] {
                         if (DED_Folder->isEnabled()) DED_Folder->Browse();
                       });
  KEY_Clear_Liste = MakeKey(this, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete)},
                            QStringLiteral("Empty the list"), BTN_Clear_Liste, [this] { BTN_Clear_Liste->click(); });
  ACT_Undo->setToolTip(WithKey(ACT_Undo->text(), ACT_Undo->shortcut()));

  // Tab walks the window column by column, top to bottom; a radio group is
  // one stop (RadioGroup keeps only its selected option in the chain).
  std::vector<QWidget*> order = {DED_Folder->Field(), LBX_File};
  const auto group = [&order](RadioGroup* g) {
    for (int i = 0; i < g->Count(); ++i) order.push_back(g->Button(i));
  };
  group(RGP_Nom_Titre);
  order.push_back(EDT_Nom_Titre_Text);
  group(RGP_Nom_Artiste);
  order.push_back(EDT_Nom_Artist_Text);
  group(RGP_Nom_Album);
  order.push_back(EDT_Nom_Album_Text);
  group(RGP_Nom_Comment);
  order.push_back(EDT_Nom_Comment_Text);
  group(RGP_Nom_Date);
  order.push_back(EDT_Nom_Date);
  group(RGP_Nom_Track);
  group(RGP_Nom_Genre);
  order.push_back(EDT_Nom_Genre_Text);
  order.push_back(CBX_Nom_Genre_List);
  group(RGP_Nom_Category);
  order.push_back(EDT_Nom_Category_Text);
  order.push_back(CBX_Nom_Category_List);
  group(RGP_Tag);
  order.push_back(LBL_Review);
  order.push_back(LBL_Liens_Web);
  order.push_back(LBL_Site_Zq);
  for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
  FOC_File = new FocusMark(LBX_File);

  // Names that say the field and the option; the radio groups name their
  // options themselves ("Title: file name").
  const std::pair<QWidget*, const char*> names[] = {
      {DED_Folder->Field(), "Folder"},
      {DED_Folder->Button(), "Choose a folder"},
      {LBX_File, "File list"},
      {IMG_Liste, "Drop files here"},
      {PNL_Nb_File, "Number of files"},
      {EDT_Nom_Titre_Text, "Title: custom text"},
      {EDT_Nom_Artist_Text, "Artist: custom text"},
      {EDT_Nom_Album_Text, "Album: custom text"},
      {EDT_Nom_Comment_Text, "Comment: custom text"},
      {EDT_Nom_Date, "Date: custom date"},
      {EDT_Nom_Genre_Text, "Genre: custom text"},
      {CBX_Nom_Genre_List, "Genre: from a list"},
      {EDT_Nom_Category_Text, "Category: custom text"},
      {CBX_Nom_Category_List, "Category: from a list"},
      {BTN_Detail_Frame, "Frames of the file read last"},
      {LBL_Review, "Review the changes"},
      {PNL_Process, "Status"},
      {PGB_Progression, "Progress"},
  };
  for (const auto& [widget, name] : names) widget->setAccessibleName(QString::fromUtf8(name));
  PNL_Process->SetAccessibleRole(QAccessible::StatusBar);
  for (Panel* tags : {PNL_Before, PNL_After}) tags->SetAccessibleRole(QAccessible::Grouping);
  const std::string none[8];
  NameTagLabels(none, none);
}

bool TF_Main::UndoKeyReachesTheRun(QObject* watched, QEvent* event) const {
  if (event->type() != QEvent::ShortcutOverride) return false;
  const auto* edit = qobject_cast<const QLineEdit*>(watched);
  if (!edit || edit->window() != this || edit->isReadOnly() || edit->isUndoAvailable()) return false;
  // An edit takes Ctrl+Z for itself even with nothing to undo; then it goes
  // on to "Undo the last run".
  return static_cast<const QKeyEvent*>(event)->matches(QKeySequence::Undo);
}

namespace {

void SetTextColour(QWidget* w, const QColor& colour) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, colour);
  w->setPalette(pal);
}

// The text colour of the palette where it reads on every colour of `face`
// under `child`, moved just enough where it would not.
QColor TextOn(const QPalette& pal, const Panel* face, const QWidget* child) {
  return widgets::ReadableOn(pal.color(QPalette::WindowText), face->FaceColors(child->geometry()));
}

}  // namespace

void TF_Main::ApplyColours() {
  const QPalette pal = palette();
  const QColor window = pal.color(QPalette::Window);
  const QColor base = pal.color(QPalette::Base);
  QColor listFace;
  // A light palette keeps the layout's own faces. A dark one gets faces in
  // its own shades: the light faces would hold its light text unreadable.
  PNL_Folder->SetColor(window);
  if (widgets::IsDark(pal)) {
    PNL_Global->SetGradient(Panel::Gradient::Diagonal, window.darker(150), window.lighter(125), kGradientSteps);
    PNL_Nb_File->SetGradient(Panel::Gradient::Vertical, base, window.darker(130), kGradientSteps);
    PNL_Liste->SetColor(base);
    for (Panel* tags : {PNL_Before, PNL_After})
      tags->SetGradient(Panel::Gradient::Vertical, base, window, kGradientSteps);
    listFace = base;
  } else {
    PNL_Global->SetGradient(Panel::Gradient::Diagonal, QColor(128, 128, 128), Qt::white, kGradientSteps);
    PNL_Nb_File->SetGradient(Panel::Gradient::Vertical, Qt::white, QColor(128, 128, 128), kGradientSteps);
    PNL_Liste->SetColor(kListBorderFace);
    for (Panel* tags : {PNL_Before, PNL_After})
      tags->SetGradient(Panel::Gradient::Vertical, Qt::white, kSilver, kGradientSteps);
    listFace = kListFace;
  }
  // Every text drawn on those faces.
  SetTextColour(LBL_Nb_File, TextOn(pal, PNL_Global, LBL_Nb_File));
  SetTextColour(LBL_Folder, TextOn(pal, PNL_Folder, LBL_Folder));
  SetTextColour(LBL_Info_DDP, TextOn(pal, PNL_Liste, LBL_Info_DDP));
  PNL_Nb_File->SetCaptionColor(
      widgets::ReadableOn(pal.color(QPalette::WindowText), PNL_Nb_File->FaceColors(PNL_Nb_File->rect())));
  for (LinkLabel* link : {LBL_Liens_Web, LBL_Site_Zq, LBL_Review}) {
    const QColor wanted = widgets::IsDark(pal) ? pal.color(QPalette::Link) : kLinkBlue;
    link->SetLinkColor(widgets::ReadableOn(wanted, PNL_Global->FaceColors(link->geometry())));
  }
  for (Panel* tags : {PNL_Before, PNL_After}) {
    for (QLabel* label : tags->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
      SetTextColour(label, TextOn(pal, tags, label));
  }
  // The list draws its items in the palette's Text on its Base, and the
  // selected one in HighlightedText on Highlight: a highlight too light for
  // its text (Fusion's own blue under white is 3.6:1) is deepened.
  QPalette listPalette = LBX_File->palette();
  listPalette.setColor(QPalette::Base, listFace);
  listPalette.setColor(QPalette::Text, widgets::ReadableOn(pal.color(QPalette::Text), {listFace}));
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    listPalette.setColor(group, QPalette::Highlight,
                         widgets::ReadableOn(pal.color(group, QPalette::Highlight),
                                             {pal.color(group, QPalette::HighlightedText)}));
  }
  LBX_File->setPalette(listPalette);
}

void TF_Main::changeEvent(QEvent* e) {
  // A theme switched while the program runs: the faces follow at once.
  if (laidOut_ && (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange)) ApplyColours();
  QWidget::changeEvent(e);
}

void TF_Main::ConnectHandlers() {
  for (RadioGroup* group : {RGP_Nom_Titre, RGP_Nom_Artiste, RGP_Nom_Album, RGP_Nom_Comment, RGP_Nom_Date,
                            RGP_Nom_Track, RGP_Nom_Genre, RGP_Nom_Category, RGP_Tag}) {
    QObject::connect(group, &RadioGroup::changed, this,
                     [this, group](int index) { RGP_Nom_TitreChange(group, index); });
  }
  for (TextEdit* edit : {EDT_Nom_Titre_Text, EDT_Nom_Artist_Text, EDT_Nom_Album_Text, EDT_Nom_Comment_Text,
                         EDT_Nom_Genre_Text, EDT_Nom_Category_Text}) {
    QObject::connect(edit, &TextEdit::textChanged, this, [this, edit] { EDT_Nom_Titre_TextChange(edit); });
  }
  for (ChoiceList* list : {CBX_Nom_Genre_List, CBX_Nom_Category_List}) {
    QObject::connect(list, &ChoiceList::changed, this, [this, list] { EDT_Nom_Titre_TextChange(list); });
  }
  QObject::connect(LBX_File, &ImageListBox::itemClicked, this, [this] { LBX_FileClick(LBX_File); });
  QObject::connect(DED_Folder, &BrowseEdit::browsed, this, [this] { DED_FolderBrowse(DED_Folder); });
  QObject::connect(BTN_Clear_Liste, &QPushButton::clicked, this, [this] { BTN_Clear_ListeClick(BTN_Clear_Liste); });
  QObject::connect(BTN_Start, &QPushButton::clicked, this, [this] { BTN_StartClick(BTN_Start); });
  QObject::connect(BTN_Stop, &QPushButton::clicked, this, [this] { BTN_StopClick(BTN_Stop); });
  QObject::connect(ACT_Undo, &QAction::triggered, this, [this] { ACT_UndoExecute(ACT_Undo); });
  QObject::connect(ACT_Review, &QAction::triggered, this, [this] { ACT_ReviewExecute(ACT_Review); });
  LBL_Review->SetOpener([this](const QString&) { ACT_Review->trigger(); });
  QObject::connect(BTN_Detail_Frame, &QToolButton::clicked, this,
                   [this] { BTN_Detail_FrameClick(BTN_Detail_Frame); });
}

std::string TF_Main::SettingsFile() const { return DataFolder + std::string(kSettingsFileName); }

void TF_Main::FormCreate(QObject* /*Sender*/) {
  DataFolder = DataFolderPath();
  platform::CreateFolders(DataFolder);  // a failure shows later as settings that load empty
  FST_F_Main.SetIniFileName(services_.placementFile);
  FST_F_Main.SetSection(kPlacementSection);
  FST_F_Main.SetErrorReporter(services_.showMessage);
  LBX_File->SetAcceptFileDrops(true);
  PNL_Liste->SetAcceptFileDrops(true);
  qApp->installEventFilter(this);
  Files.clear();
  RefreshUndoAction();
}

namespace {

// What each settings key holds: exactly one of the four is set.
struct SettingControl {
  RadioGroup* group = nullptr;
  TextEdit* edit = nullptr;
  ChoiceList* list = nullptr;
  BrowseEdit* browse = nullptr;
};

SettingControl ControlOf(const TF_Main& w, std::string_view key) {
  const std::pair<std::string_view, SettingControl> controls[] = {
      {"RGP_Nom_Titre", {w.RGP_Nom_Titre}},
      {"RGP_Nom_Artiste", {w.RGP_Nom_Artiste}},
      {"RGP_Nom_Album", {w.RGP_Nom_Album}},
      {"RGP_Nom_Comment", {w.RGP_Nom_Comment}},
      {"RGP_Nom_Date", {w.RGP_Nom_Date}},
      {"EDT_Nom_Titre_Text", {nullptr, w.EDT_Nom_Titre_Text}},
      {"EDT_Nom_Artist_Text", {nullptr, w.EDT_Nom_Artist_Text}},
      {"EDT_Nom_Album_Text", {nullptr, w.EDT_Nom_Album_Text}},
      {"EDT_Nom_Comment_Text", {nullptr, w.EDT_Nom_Comment_Text}},
      {"EDT_Nom_Date", {nullptr, w.EDT_Nom_Date}},
      {"RGP_Nom_Track", {w.RGP_Nom_Track}},
      {"RGP_Nom_Genre", {w.RGP_Nom_Genre}},
      {"EDT_Nom_Genre_Text", {nullptr, w.EDT_Nom_Genre_Text}},
      {"CBX_Nom_Genre_List", {nullptr, nullptr, w.CBX_Nom_Genre_List}},
      {"RGP_Nom_Category", {w.RGP_Nom_Category}},
      {"EDT_Nom_Category_Text", {nullptr, w.EDT_Nom_Category_Text}},
      {"CBX_Nom_Category_List", {nullptr, nullptr, w.CBX_Nom_Category_List}},
      {"RGP_Tag", {w.RGP_Tag}},
      {"DED_Folder", {nullptr, nullptr, nullptr, w.DED_Folder}},
  };
  for (const auto& [name, control] : controls)
    if (name == key) return control;
  return {};
}

// The controls as the settings file stores them, row by row.
SettingValues SettingsOfControls(const TF_Main& w) {
  SettingValues values;
  for (std::size_t i = 0; i < SettingsTable.size(); ++i) {
    const SettingControl c = ControlOf(w, SettingsTable[i].Key);
    if (c.group) values[i].Integer = c.group->ItemIndex();
    if (c.edit) values[i].Text = c.edit->Text();
    if (c.list) values[i].Text = c.list->SelectedText();
    if (c.browse) values[i].Text = c.browse->Path();
  }
  return values;
}

// Each control takes its stored state: a radio group clamps the index, a
// list selects the entry of that text ignoring letter case, or none.
void ShowSettings(const TF_Main& w, const SettingValues& values) {
  for (std::size_t i = 0; i < SettingsTable.size(); ++i) {
    const SettingControl c = ControlOf(w, SettingsTable[i].Key);
    if (c.group) c.group->SetItemIndex(values[i].Integer);
    if (c.edit) c.edit->SetText(values[i].Text);
    if (c.list) c.list->SelectText(values[i].Text);
    if (c.browse) c.browse->SetPath(values[i].Text);
  }
}

}  // namespace

void TF_Main::FormActivate(QObject* /*Sender*/) {
  if (settingsLoaded_ || !F_Util_MP3) return;
  settingsLoaded_ = true;
  // An unexpected failure (memory exhausted) ends the loading where it is,
  // without a message; Qt must not see an exception from a handler.
  try {
    LoadSettingsAndScan();
  } catch (...) {
  }
}

void TF_Main::LoadSettingsAndScan() {
  ShowSettings(*this, LoadSettings(SettingsFile(), DataFolder));
  RGP_Nom_TitreChange(this, 0);
  DED_FolderBrowse(this);
  if (!CommandLinePaths.empty() && !closing_) AddPaths(CommandLinePaths);
}

void TF_Main::FormClose(QObject* /*Sender*/) {
  // Before the first activation the controls still hold the layout's
  // texts, not the user's settings: saving them would wipe the file.
  if (!settingsLoaded_) return;
  // A settings file that cannot be written keeps its old values; closing
  // goes on without a message. Qt must not see an exception (out of
  // memory) from the close handler.
  try {
    (void)SaveSettings(SettingsFile(), SettingsOfControls(*this));
  } catch (...) {
  }
}

bool TF_Main::event(QEvent* e) {
  const bool result = QWidget::event(e);
  // Only the first activation loads the settings; the flag lives in
  // FormActivate, which later activations reach and leave at once.
  if (e->type() == QEvent::WindowActivate) FormActivate(this);
  return result;
}

void TF_Main::showEvent(QShowEvent* e) {
  if (!shownOnce_) {
    shownOnce_ = true;
    FST_F_Main.Restore(*this, logicalDpiY());
  }
  QWidget::showEvent(e);
}

void TF_Main::closeEvent(QCloseEvent* e) {
  if (RunActive) {
    // The run is below this event on the stack: it finishes the file in
    // hand, and then closes the window itself, which saves the settings.
    StopRequested = true;
    closeAfterRun_ = true;
    e->ignore();
    return;
  }
  if (!closing_) {
    // A scan that is running below this event learns from the flag that its
    // result will be thrown away.
    closing_ = true;
    FST_F_Main.Save(*this, logicalDpiY());
    FormClose(this);
    if (review_) review_->close();
  }
  e->accept();
}

void CreateProgramWindows(MainWindowServices services) {
  F_Main = new TF_Main(std::move(services));
  F_Util_MP3 = new TF_Util_MP3(F_Main->DataFolder, WindowFont());
}

void DestroyProgramWindows() {
  delete F_Util_MP3;
  F_Util_MP3 = nullptr;
  delete F_Main;
  F_Main = nullptr;
}
