#include "main.h"

#include "application.h"
#include "on_screen.h"
#include "view_texts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QSysInfo>
#include <QUrl>
#include <QWindow>

#include <algorithm>

namespace {

// The window's place and outer size, frame included.
constexpr int kLeft = 200;
constexpr int kTop = 108;
constexpr int kOuterWidth = 335;
constexpr int kOuterHeight = 170;

std::string Text_Of(const QLineEdit *edit)
{
	return edit->text().toStdString();
}

// How wide a text the field shows whole: inside its frame, its text
// margins and the two pixels a line edit keeps free at each side.
int Text_Room(const QLineEdit *edit)
{
	static constexpr int kInnerMargin = 2;
	int frame = edit->hasFrame()
			? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit)
			: 0;
	QMargins margins = edit->textMargins();
	return edit->width() - 2 * (frame + kInnerMargin) - margins.left() - margins.right();
}

// Whether the first thing dropped is a file: a field takes a path, never
// an address to fetch.
bool First_Is_File(const QMimeData *data)
{
	const QList<QUrl> urls = data->urls();
	return !urls.isEmpty() && urls.front().isLocalFile();
}

// A file's URL names this machine with no host, "localhost" or its own
// name. Qt makes "//host/x.asm" of any host's file, which Linux takes for
// /host/x.asm: another file, or none.
bool Is_This_Machine(const QString &host)
{
	return host.isEmpty() || host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
	       host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

// The path as the URL carries its bytes, or false where they are no UTF-8:
// a Linux file's name need not be, and Qt would put U+FFFD in place of
// what is not, naming a file that does not exist. A leading byte order
// mark belongs to such a name, and a character cut short at its end is
// an error, not one to finish later.
bool Decode_Path(const QUrl &url, QString &path)
{
	QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
	QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom |
							  QStringDecoder::Flag::Stateless);
	path = utf8(bytes);
	return !utf8.hasError();
}

// What a path field makes of the files dropped on it: the first one's
// path, or why it cannot be taken, and how many came.
struct Dropped_File {
	QString path;
	QString refusal;
	qsizetype count = 0;
};

Dropped_File Read_Drop(const QList<QUrl> &urls)
{
	Dropped_File dropped;
	dropped.count = urls.size();
	const QUrl &first = urls.front();
	if (!Is_This_Machine(first.host())) {
		dropped.refusal = QStringLiteral("The dropped file is on another machine, %1: "
						 "copy it to this one first")
				      .arg(first.host());
	} else if (!Decode_Path(first, dropped.path)) {
		dropped.path.clear();
		dropped.refusal = QStringLiteral("The dropped file's name is not valid UTF-8: "
						 "rename it, then drop it again");
	}
	return dropped;
}

// A tooltip takes whatever looks like markup for rich text, and would fetch
// the pictures it names: the log's lines go as markup that shows them as
// they are, each line and every blank kept.
QString Tip_Markup(const QString &text)
{
	if (text.isEmpty())
		return QString();
	return "<p style=\"white-space:pre\">" + text.toHtmlEscaped().replace('\n', "<br>") +
	       "</p>";
}

} // namespace

// The icons are compiled into a static library, whose resources a linker
// drops unless something names them.
static void Load_Resources()
{
	Q_INIT_RESOURCE(pemberlin);
}

TForm1::TForm1(QWidget *parent)
	: QWidget(parent), sequence_(*this)
{
	Load_Resources();
	setupUi(this);

	// Where "MS Sans Serif" is missing, the nearest sans-serif face: the
	// ones cut to Arial's (or Helvetica's) metrics come closest to its
	// widths. Failing those, DejaVu's sans-serif faces, narrow cut first,
	// rather than whichever face the font configuration picks (with DejaVu
	// alone, its mathematical one).
	QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
				   {QStringLiteral("Microsoft Sans Serif"),
				    QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
				    QStringLiteral("Nimbus Sans"), QStringLiteral("Nimbus Sans L"),
				    QStringLiteral("Arial"), QStringLiteral("Helvetica"),
				    QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
	QFont f = font();
	f.setStyleHint(QFont::SansSerif);
	setFont(f);
	Fit_Captions();
	// The error box and the tips are windows of their own, which take the
	// application's font rather than the form's: the same face for all.
	QApplication::setFont(font());
	QApplication::setFont(font(), "QMessageBox");
	// A form description holds one picture per icon; the small one joins
	// here.
	QIcon icon = windowIcon();
	icon.addFile(QStringLiteral(":/icons/pemberlin-16.png"));
	setWindowIcon(icon);

	connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
	connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
	connect(&poll_, &QTimer::timeout, this, &TForm1::On_Poll_Timer);
	corvane_grace_.setSingleShot(true);
	connect(&corvane_grace_, &QTimer::timeout, this, &TForm1::On_Corvane_Grace_Timer);
	group_grace_.setSingleShot(true);
	connect(&group_grace_, &QTimer::timeout, this, &TForm1::On_Group_Grace_Timer);

	Keep_On_Screen();
	Edit1->setFocus();
	// A file dropped from the file manager gives its path.
	for (QLineEdit *field : {Edit1, Edit2, Edit3})
		field->installEventFilter(this);
}

TForm1::~TForm1()
{
	// Nothing may call the sequence once the form is going; the sequence
	// itself ends what is left of an assembler.
	Stop_Watching(Sequence_Child::scasm);
	Stop_Watching(Sequence_Child::corvane);
}

void TForm1::closeEvent(QCloseEvent *event)
{
	sequence_.Window_Closing();
	QWidget::closeEvent(event);
}

// Even those may draw the captions a little wider than the designed face,
// and whatever other face the machine has wider still: the labels keep
// their designed size and the font gets smaller instead, a pixel at a time,
// until every caption fits.
void TForm1::Fit_Captions()
{
	static constexpr int kSmallestPixels = 6;
	QFont f = font();
	int pixels = QFontInfo(f).pixelSize();
	// Kept in points, as designed: the size a pixel smaller, in points.
	const qreal points_per_pixel = 72.0 / logicalDpiY();
	while (!Captions_Fit() && pixels > kSmallestPixels) {
		f.setPointSizeF(--pixels * points_per_pixel);
		setFont(f);
	}
}

bool TForm1::Captions_Fit() const
{
	for (const QLabel *label : {Label1, Label2, Label3, Label4}) {
		int needed = std::max(label->fontMetrics().horizontalAdvance(label->text()),
				      label->sizeHint().width());
		if (needed > label->width())
			return false;
	}
	return true;
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
	if (watched == Edit3) {
		// What the user typed there while it had the focus is its line.
		if (event->type() == QEvent::FocusOut)
			status_ = Text_Of(Edit3);
		if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
			Show_Status_In_Field();
		return QWidget::eventFilter(watched, event);
	}
	if (watched != Edit1 && watched != Edit2)
		return QWidget::eventFilter(watched, event);
	switch (event->type()) {
	case QEvent::DragEnter:
	case QEvent::DragMove: {
		auto *drag = static_cast<QDropEvent *>(event);
		if (!drag->mimeData()->hasUrls())
			return false; // text, as any field takes it
		// Any file, even one that will be refused, so that its drop
		// arrives and can say why.
		if (First_Is_File(drag->mimeData()))
			drag->acceptProposedAction();
		else
			drag->ignore();
		return true;
	}
	case QEvent::Drop: {
		auto *drop = static_cast<QDropEvent *>(event);
		if (!drop->mimeData()->hasUrls())
			return false;
		if (First_Is_File(drop->mimeData()))
			Take_Drop(static_cast<QLineEdit *>(watched), drop);
		else
			drop->ignore();
		return true;
	}
	default:
		return QWidget::eventFilter(watched, event);
	}
}

// A refused file leaves the field as it was; the status line says why,
// and that only the first of several was taken.
void TForm1::Take_Drop(QLineEdit *field, QDropEvent *drop)
{
	Dropped_File dropped = Read_Drop(drop->mimeData()->urls());
	if (!dropped.refusal.isEmpty()) {
		Show_Drop_Note(dropped.refusal);
		drop->ignore();
		return;
	}
	field->setText(dropped.path);
	if (dropped.count > 1)
		Show_Drop_Note(QString::fromStdString(
		    Several_Dropped_Note(static_cast<size_t>(dropped.count))));
	drop->acceptProposedAction();
}

// The log's lines in the tip belong to the status the note replaces.
void TForm1::Show_Drop_Note(const QString &note)
{
	Clear_Status();
	Show_Status(note.toStdString());
	Show_Status_Tip(note.toStdString());
}

void TForm1::showEvent(QShowEvent *event)
{
	QWidget::showEvent(event);
	if (!event->spontaneous())
		QTimer::singleShot(0, this, &TForm1::Fit_Outer_Size);
}

void TForm1::Fit_Outer_Size()
{
	// The frame is the window manager's, and it tells its size only a
	// moment after the window is shown: look again a few times until it
	// has, then size the inside so that the whole comes as near the
	// designed outer size as it allows, and put the frame in its place.
	static constexpr int kTries = 20;
	static constexpr int kTryEveryMs = 25;
	QMargins m = windowHandle() ? windowHandle()->frameMargins() : QMargins();
	if (m.isNull() && ++frame_tries_ < kTries)
		QTimer::singleShot(kTryEveryMs, this, &TForm1::Fit_Outer_Size);
	resize(kOuterWidth - m.left() - m.right(), kOuterHeight - m.top() - m.bottom());
	Keep_On_Screen();
}

// Scaled up (QT_SCALE_FACTOR, say), the window may run off a small screen
// from its designed place: it is moved just enough to lie within the
// available area of the screen there.
void TForm1::Keep_On_Screen()
{
	QScreen *screen = QGuiApplication::screenAt(QPoint(kLeft, kTop));
	if (!screen)
		screen = QGuiApplication::primaryScreen();
	const QRect area = screen->availableGeometry();
	move(Start_Within(kLeft, kOuterWidth, area.left(), area.right() + 1),
	     Start_Within(kTop, kOuterHeight, area.top(), area.bottom() + 1));
}

void TForm1::Button1Click()
{
	sequence_.Convert_Clicked();
}

void TForm1::Button2Click()
{
	sequence_.Exit_Clicked();
}

void TForm1::On_Poll_Timer()
{
	On_Timer(Sequence_Timer::poll);
}

void TForm1::On_Corvane_Grace_Timer()
{
	On_Timer(Sequence_Timer::corvane_grace);
}

void TForm1::On_Group_Grace_Timer()
{
	On_Timer(Sequence_Timer::group_grace);
}

void TForm1::On_Scasm_Ended()
{
	On_Child_Ended(Sequence_Child::scasm);
}

void TForm1::On_Corvane_Ended()
{
	On_Child_Ended(Sequence_Child::corvane);
}

void TForm1::On_Timer(Sequence_Timer timer)
{
	sequence_.Timer_Fired(timer);
}

void TForm1::On_Child_Ended(Sequence_Child which)
{
	sequence_.Child_Ended(which);
}

void TForm1::Set_Source(const std::string &path)
{
	Edit1->setText(QString::fromLocal8Bit(path));
}

void TForm1::Set_Output(const std::string &path)
{
	Edit2->setText(QString::fromLocal8Bit(path));
}

std::string TForm1::Source() const
{
	return Text_Of(Edit1);
}

std::string TForm1::Output() const
{
	return Text_Of(Edit2);
}

std::string TForm1::Status() const
{
	return Edit3->hasFocus() ? Text_Of(Edit3) : status_;
}

size_t TForm1::Status_Limit() const
{
	return static_cast<size_t>(Edit3->maxLength());
}

void TForm1::Clear_Status()
{
	status_.clear();
	Edit3->clear();
	Edit3->setToolTip(QString());
}

void TForm1::Show_Status(const std::string &line)
{
	status_ = line;
	Show_Status_In_Field();
}

void TForm1::Show_Status_In_Field()
{
	QString line = QString::fromStdString(status_);
	if (!Edit3->hasFocus())
		line = Edit3->fontMetrics().elidedText(line, Qt::ElideRight, Text_Room(Edit3));
	Edit3->setText(line);
	// The beginning says what went wrong; the end may be out of view.
	Edit3->setCursorPosition(0);
}

void TForm1::Show_Status_Tip(const std::string &tip)
{
	Edit3->setToolTip(Tip_Markup(QString::fromStdString(tip)));
}

void TForm1::Show_Convert(bool cancel, bool enabled)
{
	Button1->setText(cancel ? tr("&Cancel") : tr("&Convert"));
	if (!enabled && Button1->isEnabled() && Button1->hasFocus()) {
		Button1->setEnabled(false);
		focus_moved_to_ = focusWidget();
	}
	Button1->setEnabled(enabled);
	// A keyboard user's next Space converts again rather than quitting,
	// unless the focus has been moved on purpose meanwhile.
	if (enabled && focus_moved_to_) {
		if (focusWidget() == focus_moved_to_)
			Button1->setFocus(Qt::OtherFocusReason);
		focus_moved_to_ = nullptr;
	}
}

void TForm1::Disable_Buttons()
{
	Button1->setEnabled(false);
	Button2->setEnabled(false);
}

void TForm1::Show_Busy(bool busy)
{
	if (busy)
		setCursor(Qt::BusyCursor);
	else
		unsetCursor();
}

void TForm1::Report_Error(const std::string &message)
{
	Pemberlin_Application::Show_Error(message);
}

void TForm1::Close()
{
	close();
}

int TForm1::Double_Click_Ms() const
{
	return QApplication::doubleClickInterval();
}

QTimer *TForm1::Timer_For(Sequence_Timer timer)
{
	switch (timer) {
	case Sequence_Timer::poll:
		return &poll_;
	case Sequence_Timer::corvane_grace:
		return &corvane_grace_;
	case Sequence_Timer::group_grace:
		return &group_grace_;
	}
	return nullptr;
}

void TForm1::Start_Timer(Sequence_Timer timer, int ms)
{
	Timer_For(timer)->start(ms);
}

void TForm1::Stop_Timer(Sequence_Timer timer)
{
	Timer_For(timer)->stop();
}

QSocketNotifier *&TForm1::Watch_For(Sequence_Child which)
{
	return which == Sequence_Child::scasm ? scasm_watch_ : corvane_watch_;
}

void TForm1::Watch_Child(Sequence_Child which, const platform::Child &child)
{
	QSocketNotifier *&watch = Watch_For(which);
	watch = new QSocketNotifier(platform::End_Signal_Of(child), QSocketNotifier::Read, this);
	connect(watch, &QSocketNotifier::activated, this,
		which == Sequence_Child::scasm ? &TForm1::On_Scasm_Ended : &TForm1::On_Corvane_Ended);
}

void TForm1::Stop_Watching(Sequence_Child which)
{
	QSocketNotifier *&watch = Watch_For(which);
	if (!watch)
		return;
	watch->setEnabled(false);
	watch->deleteLater();
	watch = nullptr;
}
