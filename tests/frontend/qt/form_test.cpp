// The window against its form description.
#include "../expected_texts.h"
#include "form_design.h"
#include "main.h"
#include "status_field.h"

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSysInfo>
#include <QTest>
#include <QUrl>

#include <iterator>

// Qt Test runs the private slots as tests in the order declared; one whose name ends in _data
// fills the table for the slot it is named after, which then runs once for each row. Each test
// builds a TForm1 of its own, so no text or focus carries over, but the application's palette is
// shared and must be put back by a test that changes it.
class Form_Test : public QObject {
	Q_OBJECT

private slots:
	void controls_data();
	void controls();
	void window();
	void boxHasTheWindowsFace();
	void statusField();
	void typedStatusStays_data();
	void typedStatusStays();
	void tabOrderAndFocus();
	void buttons();
	void controlsStayWhenResized();
	void statusTextIsBlackUnderADarkPalette();
	void fieldsAreNamedForScreenReaders_data();
	void fieldsAreNamedForScreenReaders();
	void dropsGiveAPath_data();
	void dropsGiveAPath();
};

namespace {

using form_design::Control_Named;

QRect Designed_Rect(const char *name)
{
	const form_design::Control &design = Control_Named(name);
	return QRect(design.left, design.top, design.width, design.height);
}

QColor Qt_Colour(form_design::Colour colour)
{
	return QColor(colour.red, colour.green, colour.blue);
}

} // namespace

// The row carries just the control's name, which also labels a failure; the test looks the design
// up again by it.
void Form_Test::controls_data()
{
	QTest::addColumn<QString>("name");
	for (const form_design::Control &control : form_design::controls)
		QTest::newRow(control.name) << control.name;
}

void Form_Test::controls()
{
	QFETCH(QString, name);
	const form_design::Control &design = Control_Named(name.toStdString());
	QRect geometry = Designed_Rect(design.name);
	QString text = design.caption;
	TForm1 form;

	QWidget *w = form.findChild<QWidget *>(name);
	QVERIFY2(w, qPrintable(name + " is missing"));
	// The class name must match exactly: a subclass with a Q_OBJECT of its own would fail here,
	// though findChild would still find it as a QLineEdit.
	QCOMPARE(w->metaObject()->className(),
		 form_design::Per_Kind(design.kind, "QLabel", "QLineEdit", "QPushButton"));
	QCOMPARE(w->parentWidget(), &form);
	QCOMPARE(w->property("text").toString(), text);
	QCOMPARE(w->geometry(), geometry);
	// Ends this row only. Fields and buttons have no caption width to check.
	if (design.kind != form_design::Kind::label)
		return;
	// The whole caption fits the designed rectangle in the face this
	// machine has.
	QVERIFY(w->fontMetrics().horizontalAdvance(text) <= geometry.width());
	// Stricter than the text's width alone, as the hint also counts the label's margins.
	QVERIFY(w->sizeHint().width() <= geometry.width());
}

void Form_Test::window()
{
	TForm1 form;
	QCOMPARE(form.windowTitle(), form_design::kCaption);
	// Looked at before the window is shown, since a window manager may then place it elsewhere.
	QCOMPARE(form.pos(), QPoint(form_design::kLeft, form_design::kTop));
	QCOMPARE(form.font().pointSize(), form_design::kFontPoints);
	// This is the family asked for, not the face the machine put in its place.
	QCOMPARE(form.font().family(), form_design::kFontFace);
	QCOMPARE(form.font().styleHint(), QFont::SansSerif);
	QVERIFY(!form.windowIcon().isNull());
	QList<QSize> sizes = form.windowIcon().availableSizes();
	QVERIFY(sizes.contains(QSize(32, 32)));
	QVERIFY(sizes.contains(QSize(16, 16)));
	Qt::WindowFlags flags = form.windowFlags();
	// With this hint Windows would give the window a thin frame that cannot be dragged to another
	// size.
	QVERIFY(!(flags & Qt::MSWindowsFixedSizeDialogHint));

	form.show();
	QVERIFY(QTest::qWaitForWindowExposed(&form));
	// No frame here: the outer size is the inside's.
	QTRY_COMPARE(form.frameGeometry().size(),
		     QSize(form_design::kOutsideWidth, form_design::kOutsideHeight));
}

// The error box is a window of its own: left to the application's font, it
// came up in DejaVu Sans beside a window in Liberation Sans.
void Form_Test::boxHasTheWindowsFace()
{
	TForm1 form;
	QMessageBox box(QMessageBox::Critical, "Pemberlin", "text", QMessageBox::Ok);
	// QFontInfo tells the face really used, where QFont::family() would only repeat the one
	// requested.
	QCOMPARE(QFontInfo(box.font()).family(), QStringLiteral("Liberation Sans"));
	QCOMPARE(QFontInfo(box.font()).family(), QFontInfo(form.font()).family());
	QCOMPARE(box.font().pointSizeF(), form.font().pointSizeF());
}

void Form_Test::statusField()
{
	TForm1 form;
	QLineEdit *status = form.findChild<QLineEdit *>(form_design::kStatusLine);
	QVERIFY(!status->hasFrame());
	QVERIFY(!status->isReadOnly());
	QColor background = Qt_Colour(form_design::kStatusBackground);
	QCOMPARE(status->palette().color(QPalette::Active, QPalette::Base), background);
	QCOMPARE(status->palette().color(QPalette::Inactive, QPalette::Base), background);
	// The disabled group is included because a palette keeps a colour of its own for each group,
	// and setting one leaves the others alone.
	for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
		QCOMPARE(status->palette().color(group, QPalette::Text),
			 Qt_Colour(form_design::kStatusText));
	for (const form_design::Control &control : form_design::controls) {
		// The search goes by type as well as name, so this is null for labels and buttons; the
		// kind must be tested before the pointer is used.
		auto *field = form.findChild<QLineEdit *>(control.name);
		if (control.kind == form_design::Kind::field && field != status)
			QVERIFY2(field->hasFrame(), control.name);
	}
}

// The status field takes typing, as the form's edit always has: what was
// typed there is its line once the focus leaves, shown as a status line
// is, and whole again with the focus.
void Form_Test::typedStatusStays_data()
{
	QTest::addColumn<QString>("typed");
	QTest::addColumn<bool>("cut"); // shown with "…" without the focus

	QTest::newRow("a word") << "my note" << false;
	// 200 letters are meant to be far wider than the field, so the shortened form has to appear.
	QTest::newRow("wider than the field") << QString(200, 'n') << true;
}

void Form_Test::typedStatusStays()
{
	QFETCH(QString, typed);
	QFETCH(bool, cut);
	TForm1 form;
	form.show();
	// Being exposed is not enough here: a widget has the focus only while its window is the active
	// one.
	QVERIFY(QTest::qWaitForWindowActive(&form));
	QLineEdit *status = form.findChild<QLineEdit *>(form_design::kStatusLine);
	status->setFocus();
	QVERIFY(status->hasFocus());
	QTest::keyClicks(status, typed);

	// Leaving the field is what turns the typed text into its line, so the focus has to go to
	// another widget.
	form.findChild<QLineEdit *>(form_design::kTabOrder[0])->setFocus();
	QVERIFY(!status->hasFocus());
	VERIFY_STATUS_SHOWN(status, typed);
	// "my note" is shown unchanged, so the comparison gives false, as its row says; the long text
	// is replaced by a shorter one and gives true.
	QCOMPARE(status->text() != typed, cut);
	// With the focus back the field must hold the full text again, so the shortened one cannot be
	// the only copy kept.
	status->setFocus();
	QCOMPARE(status->text(), typed);
}

void Form_Test::statusTextIsBlackUnderADarkPalette()
{
	QPalette before = QApplication::palette();
	QPalette dark(QColor(40, 40, 40), QColor(30, 30, 30));
	// Light text, which a status field that followed the application's palette would take over.
	dark.setColor(QPalette::Text, QColor(230, 230, 230));
	QApplication::setPalette(dark);
	TForm1 form;
	QLineEdit *status = form.findChild<QLineEdit *>(form_design::kStatusLine);
	QColor text = status->palette().color(QPalette::Active, QPalette::Text);
	QColor base = status->palette().color(QPalette::Active, QPalette::Base);
	// The old palette returns before anything is compared: a failing QCOMPARE leaves the function
	// at once, and the tests after it would run under the dark one.
	QApplication::setPalette(before);
	QCOMPARE(text, Qt_Colour(form_design::kStatusText));
	QCOMPARE(base, Qt_Colour(form_design::kStatusBackground));
}

void Form_Test::fieldsAreNamedForScreenReaders_data()
{
	QTest::addColumn<QString>("field");
	QTest::addColumn<QString>("label");
	QTest::addColumn<QString>("name");

	for (const form_design::Field_Name &row : form_design::field_names)
		QTest::newRow(row.field) << row.field << row.label << row.name;
}

void Form_Test::fieldsAreNamedForScreenReaders()
{
	QFETCH(QString, field);
	QFETCH(QString, label);
	QFETCH(QString, name);
	TForm1 form;
	form.show();
	QVERIFY(QTest::qWaitForWindowExposed(&form));
	QWidget *edit = form.findChild<QWidget *>(field);
	// The buddy ties the label to its field, so a shortcut in the label moves the focus there.
	QCOMPARE(form.findChild<QLabel *>(label)->buddy(), edit);
	QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(edit);
	// The query may give null, which must end the test before the name is read.
	QVERIFY(accessible);
	QCOMPARE(accessible->text(QAccessible::Name), name);
}

void Form_Test::tabOrderAndFocus()
{
	TForm1 form;
	form.show();
	QVERIFY(QTest::qWaitForWindowActive(&form));
	const auto &order = form_design::kTabOrder;
	QCOMPARE(QApplication::focusWidget()->objectName(), order[0]);
	// Runs one step past the last entry, where the remainder is 0: with three entries the Tabs
	// must reach 1, 2 and then 0 again, so the order closes into a ring.
	for (size_t i = 1; i <= std::size(order); i++) {
		QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
		QCOMPARE(QApplication::focusWidget()->objectName(), order[i % std::size(order)]);
	}
	// The ring above shows only that Tab passes the labels by; this policy also keeps a click from
	// giving them the focus.
	for (const form_design::Control &control : form_design::controls)
		if (control.kind == form_design::Kind::label)
			QCOMPARE(form.findChild<QLabel *>(control.name)->focusPolicy(), Qt::NoFocus);
}

void Form_Test::buttons()
{
	TForm1 form;
	for (const form_design::Control &control : form_design::controls) {
		if (control.kind != form_design::Kind::button)
			continue;
		// Either flag could let Enter, pressed elsewhere in a dialog, set off the button.
		auto *b = form.findChild<QPushButton *>(control.name);
		QVERIFY2(!b->isDefault() && !b->autoDefault(), control.name);
	}
}

void Form_Test::controlsStayWhenResized()
{
	TForm1 form;
	form.show();
	QVERIFY(QTest::qWaitForWindowExposed(&form));
	form.resize(600, 400);
	// The window system may carry out the resize later, so this waits for the size instead of
	// reading it once.
	QTRY_COMPARE(form.size(), QSize(600, 400));
	// One field and one button stand for the rest: no layout may move or stretch them as the
	// window grows.
	for (const char *name : {"Edit3", "Button2"})
		QCOMPARE(form.findChild<QWidget *>(name)->geometry(), Designed_Rect(name));
}

// A file dropped from the file manager on a path field gives its path; an
// address that is not a file of this machine is refused. A file that
// cannot be taken as it is leaves the field as it was, and the status line
// says why; of several, the first is taken, and the status line says so.
void Form_Test::dropsGiveAPath_data()
{
	QTest::addColumn<QString>("field");
	QTest::addColumn<QList<QUrl>>("urls");
	// Tells whether the drag is accepted, not whether the field changes: a name that is not UTF-8
	// has true here and still leaves "typed" in the field.
	QTest::addColumn<bool>("taken");
	QTest::addColumn<QString>("text");
	QTest::addColumn<QString>("status");

	const QString earlier = "earlier status";
	// The text is built around a "%1" that each row fills in with arg(): firstTaken.arg(2) is the
	// note for two files.
	const QString firstTaken = QString::fromStdString(expected::Several_Dropped("%1"));
	const QString notUtf8 = expected::kDroppedNotUtf8;
	const QString otherMachine = QString::fromStdString(expected::Dropped_Elsewhere("%1"));
	const QUrl model = QUrl::fromLocalFile("/home/ann/models/ship.asm");
	const QUrl other = QUrl::fromLocalFile("/home/ann/models/other.asm");
	const QUrl web("https://example.org/ship.asm");
	// fromLocalFile() would not give a plain path a host, so these addresses are put together by
	// hand.
	auto onHost = [](const QString &host) {
		QUrl url;
		url.setScheme("file");
		url.setHost(host);
		url.setPath("/home/ann/models/ship.asm");
		return url;
	};
	const QString thisMachine = QSysInfo::machineHostName();

	QTest::newRow("a file on the source") << "Edit1" << QList<QUrl>{model} << true
					       << "/home/ann/models/ship.asm" << earlier;
	QTest::newRow("a file on the output") << "Edit2" << QList<QUrl>{model} << true
					       << "/home/ann/models/ship.asm" << earlier;
	QTest::newRow("two files: the first") << "Edit1" << QList<QUrl>{model, other} << true
					      << "/home/ann/models/ship.asm" << firstTaken.arg(2);
	QTest::newRow("three on the output: the first")
		<< "Edit2" << QList<QUrl>{model, other, web} << true
		<< "/home/ann/models/ship.asm" << firstTaken.arg(3);
	QTest::newRow("a name with a blank") << "Edit1"
		<< QList<QUrl>{QUrl::fromLocalFile("/home/ann/my models/ship.asm")} << true
		<< "/home/ann/my models/ship.asm" << earlier;
	QTest::newRow("a name in UTF-8 beyond ASCII") << "Edit1"
		<< QList<QUrl>{QUrl::fromLocalFile(QString::fromUtf8("/home/ann/mod\u00e8les/\u8239.asm"))}
		<< true << QString::fromUtf8("/home/ann/mod\u00e8les/\u8239.asm") << earlier;
	// In the address the sign is written as %25; it must come back as one plain "%" and not be
	// read as the start of an escape.
	QTest::newRow("a name with a percent sign") << "Edit1"
		<< QList<QUrl>{QUrl::fromLocalFile("/home/ann/100% ship.asm")} << true
		<< "/home/ann/100% ship.asm" << earlier;
	// Its bytes as they are: no other file's name in its place.
	QTest::newRow("a name that is not UTF-8") << "Edit1"
		<< QList<QUrl>{QUrl("file:///home/ann/models/%FF.asm")} << true << "typed" << notUtf8;
	// E9 opens a sequence of three bytes, but a "." follows where a continuation byte has to
	// stand.
	QTest::newRow("not UTF-8 on the output") << "Edit2"
		<< QList<QUrl>{QUrl("file:///home/ann/models/ship%E9.mdl")} << true << "typed"
		<< notUtf8;
	// C0 AF is a two-byte spelling of 2F, the slash. UTF-8 allows the shortest form only, and a
	// lenient decoder would make a path separator of it.
	QTest::newRow("an overlong UTF-8 slash") << "Edit1"
		<< QList<QUrl>{QUrl("file:///home/ann/models/%C0%AFship.asm")} << true << "typed"
		<< notUtf8;
	// E8 88 B9 is the character U+8239 used in a row above; here its last byte is missing.
	QTest::newRow("a name cut inside a character") << "Edit1"
		<< QList<QUrl>{QUrl("file:///home/ann/models/ship%E8%88")} << true << "typed"
		<< notUtf8;
	// This machine by any of its names is no other machine.
	QTest::newRow("on localhost") << "Edit1" << QList<QUrl>{onHost("localhost")} << true
				      << "/home/ann/models/ship.asm" << earlier;
	QTest::newRow("on this machine by its name") << "Edit1"
		<< QList<QUrl>{onHost(thisMachine)} << true << "/home/ann/models/ship.asm" << earlier;
	QTest::newRow("on this machine, its name in capitals") << "Edit1"
		<< QList<QUrl>{onHost(thisMachine.toUpper())} << true
		<< "/home/ann/models/ship.asm" << earlier;
	// The drag is accepted even so, because the drop has to arrive for the status line to say why
	// the file was not taken.
	QTest::newRow("on another machine") << "Edit1" << QList<QUrl>{onHost("otherhost")}
					    << true << "typed" << otherMachine.arg("otherhost");
	// Catches a comparison that looks only at how the host begins. The expected name is read back
	// from a QUrl, which puts hosts in lower case, so that both spellings agree.
	QTest::newRow("on a machine named like this one and more") << "Edit2"
		<< QList<QUrl>{onHost(thisMachine + "x")} << true << "typed"
		<< otherMachine.arg(QUrl("file://" + thisMachine + "x/").host());
	// The first address alone decides: the second would do, but it is not taken in its place.
	QTest::newRow("another machine's first, then a file here") << "Edit1"
		<< QList<QUrl>{onHost("otherhost"), model} << true << "typed"
		<< otherMachine.arg("otherhost");
	// Here the drag itself is refused, and the status line keeps its earlier text.
	QTest::newRow("not on this machine") << "Edit1" << QList<QUrl>{web} << false << "typed"
					     << earlier;
}

void Form_Test::dropsGiveAPath()
{
	QFETCH(QString, field);
	QFETCH(QList<QUrl>, urls);
	QFETCH(bool, taken);
	QFETCH(QString, text);
	QFETCH(QString, status);
	TForm1 form;
	auto *edit = form.findChild<QLineEdit *>(field);
	QVERIFY(edit);
	// Both fields start with a known text, so a row can tell "left as it was" from "emptied".
	edit->setText("typed");
	auto *statusLine = form.findChild<QLineEdit *>(form_design::kStatusLine);
	statusLine->setText("earlier status");
	QMimeData data;
	data.setUrls(urls);
	const QPoint at = edit->rect().center();

	// The events are made by hand and delivered at once by sendEvent(), with no window shown and
	// no real drag.
	QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
	QApplication::sendEvent(edit, &enter);
	QCOMPARE(enter.isAccepted(), taken);
	// Sent even after a refused drag, so a drop that comes anyway must also leave the field alone.
	QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
	QApplication::sendEvent(edit, &drop);

	QCOMPARE(edit->text(), text);
	VERIFY_STATUS_SHOWN(statusLine, status);
	// A note shows whole in its tip.
	if (status != "earlier status")
		QCOMPARE(Tip_As_Shown(statusLine->toolTip()), status);
}

// The class is declared in a .cpp, so what moc makes of it has to be included here, after the
// declaration.
QTEST_MAIN(Form_Test)
#include "form_test.moc"
