// Bringing a control of the settings window into view: its tabs forward, its panel scrolled to it.
#pragma once

class QScrollArea;
class QTabWidget;
class QWidget;

namespace pixavo {

// The index of the tab of `tabs` whose panel holds `control`; -1 when none does.
int tab_holding(const QTabWidget& tabs, const QWidget& control);

// Scrolls `view` so that the whole of `control`, a control of its panel, is in sight; of a control
// larger than the view, its top-left part. (A plain scroll area shows only a field's text cursor.)
void scroll_to_whole(QScrollArea& view, const QWidget& control);

// Brings forward, in every tab control that holds `control` (the nearest first), the tab whose
// panel holds it, then scrolls each view around it so that the control is in sight. Finds the
// tabs from the control's own parents, so it holds for every control of every panel.
void bring_into_view(QWidget& control);

} // namespace pixavo
