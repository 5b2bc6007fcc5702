// The window against its form description.
#include "main.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Builds the window and compares it with values written out here: class names, rectangles,
// captions, colours, tab order and the names screen readers get. QtTest runs each private slot as
// a test; one ending in _data fills a table first, and the slot with the same name less that
// ending then runs once per row. A test makes its own TForm1 and finds the controls by object
// name, so no window state passes between tests. The application palette is shared, so the test
// that changes it also puts it back.
class Form_Test : public QObject {
	Q_OBJECT

private slots:
	void controls_data();
	void controls();
	void window();
	void statusField();
	void tabOrderAndFocus();
	void buttons();
	void controlsStayWhenResized();
	void statusTextIsBlackUnderADarkPalette();
	void fieldsAreNamedForScreenReaders_data();
	void fieldsAreNamedForScreenReaders();
};

void Form_Test::controls_data()
{
	QTest::addColumn<QString>("name");
	QTest::addColumn<QString>("kind");
	QTest::addColumn<QRect>("geometry");
	QTest::addColumn<QString>("text");

	QTest::newRow("Label1") << "Label1" << "QLabel" << QRect(8, 8, 126, 13) << "Give the inpout source file:";
	QTest::newRow("Label2") << "Label2" << "QLabel" << QRect(8, 32, 118, 13) << "Give the output MDL file:";
	QTest::newRow("Label3") << "Label3" << "QLabel" << QRect(8, 56, 66, 13) << "Scasm status:";
	QTest::newRow("Label4") << "Label4" << "QLabel" << QRect(8, 128, 112, 13) << "(c) 2026 Corvane team";
	QTest::newRow("Edit1") << "Edit1" << "QLineEdit" << QRect(144, 8, 177, 21) << "";
	QTest::newRow("Edit2") << "Edit2" << "QLineEdit" << QRect(144, 32, 177, 21) << "";
	// The ampersand marks the shortcut letter, and the text property keeps it, so it belongs in
	// the expected caption.
	QTest::newRow("Button1") << "Button1" << "QPushButton" << QRect(8, 96, 75, 25) << "&Convert";
	QTest::newRow("Button2") << "Button2" << "QPushButton" << QRect(248, 96, 75, 25) << "&Exit";
	QTest::newRow("Edit3") << "Edit3" << "QLineEdit" << QRect(8, 72, 313, 19) << "";
}

void Form_Test::controls()
{
	QFETCH(QString, name);
	QFETCH(QString, kind);
	QFETCH(QRect, geometry);
	QFETCH(QString, text);
	TForm1 form;

	QWidget *w = form.findChild<QWidget *>(name);
	QVERIFY2(w, qPrintable(name + " is missing"));
	QCOMPARE(w->metaObject()->className(), kind);
	// findChild() searches the whole tree below the form; this check is what shows that the
	// control sits directly in the window, and so that its geometry is in window coordinates.
	QCOMPARE(w->parentWidget(), &form);
	// Read through the property system, so that one line serves labels, fields and buttons without
	// a cast.
	QCOMPARE(w->property("text").toString(), text);
	QCOMPARE(w->geometry(), geometry);
	if (kind != "QLabel")
		return;
	// The whole caption fits the designed rectangle in the face this
	// machine has.
	QVERIFY(w->fontMetrics().horizontalAdvance(text) <= geometry.width());
	QVERIFY(w->sizeHint().width() <= geometry.width());
}

void Form_Test::window()
{
	TForm1 form;
	QCOMPARE(form.windowTitle(), "Pemberlin");
	QCOMPARE(form.pos(), QPoint(200, 108));
	QCOMPARE(form.font().pointSize(), 8);
	// family() gives back the face asked for, not the one the machine put in its place, so this
	// holds even where that font is not installed.
	QCOMPARE(form.font().family(), "MS Sans Serif");
	QCOMPARE(form.font().styleHint(), QFont::SansSerif);
	QVERIFY(!form.windowIcon().isNull());
	QList<QSize> sizes = form.windowIcon().availableSizes();
	QVERIFY(sizes.contains(QSize(32, 32)));
	QVERIFY(sizes.contains(QSize(16, 16)));
	Qt::WindowFlags flags = form.windowFlags();
	QVERIFY(!(flags & Qt::MSWindowsFixedSizeDialogHint));

	form.show();
	QVERIFY(QTest::qWaitForWindowExposed(&form));
	// No frame here: the outer size is the inside's.
	QTRY_COMPARE(form.frameGeometry().size(), QSize(335, 170));
}

void Form_Test::statusField()
{
	TForm1 form;
	QLineEdit *status = form.findChild<QLineEdit *>("Edit3");
	QVERIFY(!status->hasFrame());
	QVERIFY(!status->isReadOnly());
	// A palette keeps separate colours for an active and an inactive window; with only one of them
	// set, the field would change colour as the window loses focus.
	QCOMPARE(status->palette().color(QPalette::Active, QPalette::Base), QColor(0, 255, 255));
	QCOMPARE(status->palette().color(QPalette::Inactive, QPalette::Base), QColor(0, 255, 255));
	for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
		QCOMPARE(status->palette().color(group, QPalette::Text), QColor(Qt::black));
}

void Form_Test::statusTextIsBlackUnderADarkPalette()
{
	QPalette before = QApplication::palette();
	QPalette dark(QColor(40, 40, 40), QColor(30, 30, 30));
	dark.setColor(QPalette::Text, QColor(230, 230, 230));
	QApplication::setPalette(dark);
	TForm1 form;
	QLineEdit *status = form.findChild<QLineEdit *>("Edit3");
	QColor text = status->palette().color(QPalette::Active, QPalette::Text);
	QColor base = status->palette().color(QPalette::Active, QPalette::Base);
	// The colours are read before this and compared after it: a failing QCOMPARE leaves the
	// function at once, and would leave the dark palette to the tests that follow.
	QApplication::setPalette(before);
	QCOMPARE(text, QColor(Qt::black));
	QCOMPARE(base, QColor(0, 255, 255));
}

void Form_Test::fieldsAreNamedForScreenReaders_data()
{
	QTest::addColumn<QString>("field");
	QTest::addColumn<QString>("label");
	QTest::addColumn<QString>("name");

	QTest::newRow("Edit1") << "Edit1" << "Label1" << "Give the inpout source file:";
	QTest::newRow("Edit2") << "Edit2" << "Label2" << "Give the output MDL file:";
	// The label shows "Scasm status:" with a colon but the expected name has none, so the name
	// cannot be just the label's text.
	QTest::newRow("Edit3") << "Edit3" << "Label3" << "Scasm status";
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
	QCOMPARE(form.findChild<QLabel *>(label)->buddy(), edit);
	QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(edit);
	QVERIFY(accessible);
	QCOMPARE(accessible->text(QAccessible::Name), name);
}

void Form_Test::tabOrderAndFocus()
{
	TForm1 form;
	form.show();
	// Waits for an active window, not merely an exposed one: until then focusWidget() may be null,
	// and the next check reads through it.
	QVERIFY(QTest::qWaitForWindowActive(&form));
	// Edit1 stands at both ends: five presses of Tab go through the five controls and back to the
	// first.
	const QStringList order = {"Edit1", "Edit2", "Button1", "Button2", "Edit3", "Edit1"};
	QCOMPARE(QApplication::focusWidget()->objectName(), order[0]);
	for (qsizetype i = 1; i < order.size(); i++) {
		QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
		QCOMPARE(QApplication::focusWidget()->objectName(), order[i]);
	}
	for (const char *label : {"Label1", "Label2", "Label3", "Label4"})
		QCOMPARE(form.findChild<QLabel *>(label)->focusPolicy(), Qt::NoFocus);
}

void Form_Test::buttons()
{
	TForm1 form;
	for (const char *name : {"Button1", "Button2"}) {
		auto *b = form.findChild<QPushButton *>(name);
		QVERIFY2(!b->isDefault() && !b->autoDefault(), name);
	}
}

void Form_Test::controlsStayWhenResized()
{
	TForm1 form;
	form.show();
	QVERIFY(QTest::qWaitForWindowExposed(&form));
	form.resize(600, 400);
	QTRY_COMPARE(form.size(), QSize(600, 400));
	// Edit3 spans nearly the whole width and Button2 ends furthest right (248 + 75 = 323), so a
	// layout that stretched or moved controls would show in these two.
	QCOMPARE(form.findChild<QWidget *>("Edit3")->geometry(), QRect(8, 72, 313, 19));
	QCOMPARE(form.findChild<QWidget *>("Button2")->geometry(), QRect(248, 96, 75, 25));
}

// Widgets need a QApplication, which this main function creates. The moc output is included below
// it because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(Form_Test)
#include "form_test.moc"
