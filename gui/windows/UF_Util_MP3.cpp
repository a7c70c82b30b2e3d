/*
 * Lists the frames of an MP3 tag in a grid that sits below a panel holding two count labels. The
 * constructor builds the controls, sizes the grid's columns and lays everything out once. After
 * that, resizeEvent lays it out again through ArrangeControls. RefreshFrameList empties the grid,
 * resizes it for the given frames, writes each frame into one row, and then updates both labels
 * from the frame count and the given tag size.
 */
#include "windows/UF_Util_MP3.h"

#include <QLabel>

#include "core/id3_layout.h"
#include "core/tag_tables.h"
#include "widgets/panel.h"
#include "widgets/string_grid.h"
#include "widgets/text.h"

// The program's frame list window; it stays null until it is created.
TF_Util_MP3* F_Util_MP3 = nullptr;

namespace {
// The number of entries sets the grid's column count: id, size, flags and content.
constexpr int kColumnWidths[] = {64, 76, 68, 589};
constexpr int kLabelLeft = 16;
constexpr int kNbFrameTop = 8;
constexpr int kOctetsFrameTop = 22;
// The header row plus one empty row below the frames.
constexpr int kInitialRows = 2;
constexpr int kIdColumn = 0;
constexpr int kSizeColumn = 1;
constexpr int kFlagsColumn = 2;
constexpr int kContentColumn = 3;
}  // namespace

TF_Util_MP3::TF_Util_MP3(std::string dataFolder, const QFont& font, QWidget* parent)
    : QDialog(parent),
      Panel1(new Panel(this)),
      LBL_Nb_Frame(new QLabel("LBL_Nb_Frame", Panel1)),
      LBL_Octets_Frame(new QLabel("LBL_Octets_Frame", Panel1)),
      STG_Frame(new StringGrid(this)) {
  setWindowTitle("F_Util_MP3");
  setFont(font);
  // The face colour of buttons as background.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Button));
  setPalette(pal);
  Panel1->SetColor(pal.color(QPalette::Button));
  Panel1->SetFrame(Panel::Frame::LoweredBevel, pal.color(QPalette::Mid));
  LBL_Nb_Frame->move(kLabelLeft, kNbFrameTop);
  LBL_Nb_Frame->adjustSize();
  LBL_Octets_Frame->move(kLabelLeft, kOctetsFrameTop);
  LBL_Octets_Frame->adjustSize();

  STG_Frame->SetColCount(static_cast<int>(std::size(kColumnWidths)));
  STG_Frame->SetRowCount(kInitialRows);
  // Row 0 is the header, so frame rows start at row 1.
  STG_Frame->SetFixedRows(1);
  for (int c = 0; c < STG_Frame->ColCount(); ++c) STG_Frame->SetColWidth(c, kColumnWidths[c]);
  STG_Frame->SetRowHeight(0, kHeaderRowHeight);

  resize(kClientWidth, kClientHeight);
  move(0, 0);
  // A hidden window gets no resize event yet.
  ArrangeControls();
  DataFolder = std::move(dataFolder);
}

TF_Util_MP3::~TF_Util_MP3() = default;

void TF_Util_MP3::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  ArrangeControls();
}

void TF_Util_MP3::ArrangeControls() {
  // The panel docks along the top; the grid fills the rest.
  Panel1->setGeometry(0, 0, width(), kPanelHeight);
  STG_Frame->setGeometry(0, kPanelHeight, width(), height() - kPanelHeight);
}

void TF_Util_MP3::RefreshFrameList(const std::vector<T_Frame_Mp3>& frames, std::int32_t tagSize) {
  // Cleared before the count changes, so that rows which come back later
  // are empty.
  for (int row = STG_Frame->FixedRows(); row < STG_Frame->RowCount(); ++row)
    for (int col = 0; col < STG_Frame->ColCount(); ++col) STG_Frame->SetCell(col, row, std::string());
  STG_Frame->SetRowCount(kInitialRows);
  // One row per frame and the empty row below them, grown in one step.
  STG_Frame->SetRowCount(kInitialRows + static_cast<int>(frames.size()));
  int row = STG_Frame->FixedRows();
  for (const T_Frame_Mp3& frame : frames) {
    const std::uint32_t size = id3::DecodeBigEndian(frame.FrameSize.data());
    STG_Frame->SetCell(kIdColumn, row, frame.FrameId);
    STG_Frame->SetCell(kSizeColumn, row, FormatDecimal(0, 0, static_cast<double>(size)));
    // The two flag bytes are shown as raw characters, not as numbers.
    STG_Frame->SetCell(kFlagsColumn, row,
                       std::string{static_cast<char>(frame.FrameFlags[0]), static_cast<char>(frame.FrameFlags[1])});
    STG_Frame->SetCell(kContentColumn, row, frame.FrameContent);
    ++row;
  }
  LBL_Nb_Frame->setText(widgets::FromText(FormatInteger(static_cast<std::int32_t>(frames.size()), 0) + " frames"));
  // Resized so that the label's width fits its new text; the same holds for the octets label
  // below.
  LBL_Nb_Frame->adjustSize();
  LBL_Octets_Frame->setText(widgets::FromText(FormatInteger(tagSize, 0) + " octets frames"));
  LBL_Octets_Frame->adjustSize();
}
