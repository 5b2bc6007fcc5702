// The window on a screen too small for it at its scale: 1024 by 768 pixels
// at twice the scale, 512 by 384 to the window, whose 335 by 170 would run
// off the right edge from its designed place.
#include "main.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

class Screen_Test : public QObject {
	Q_OBJECT

private slots:
	void screenIsSmall();
	void liesWithinTheScreen_data();
	void liesWithinTheScreen();
};

// Else these tests would show nothing about a small screen.
void Screen_Test::screenIsSmall()
{
	QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 512, 384));
}

void Screen_Test::liesWithinTheScreen_data()
{
	QTest::addColumn<bool>("shown");

	QTest::newRow("made") << false;
	// Placed again once the frame is known.
	QTest::newRow("shown") << true;
}

void Screen_Test::liesWithinTheScreen()
{
	QFETCH(bool, shown);
	TForm1 form;
	if (shown) {
		form.show();
		QVERIFY(QTest::qWaitForWindowExposed(&form));
		QTRY_COMPARE(form.frameGeometry().size(), QSize(335, 170));
	}
	// Moved just enough: against the right edge, still 108 down.
	QTRY_COMPARE(form.pos(), QPoint(512 - 335, 108));
}

QTEST_MAIN(Screen_Test)
#include "screen_test.moc"
