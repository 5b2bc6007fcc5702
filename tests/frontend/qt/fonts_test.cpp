// The captions where the machine has none of the faces cut to the designed
// font's metrics: run with a font configuration that offers DejaVu only.
#include "form_design.h"
#include "main.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QTest>

class Fonts_Test : public QObject {
	Q_OBJECT

private slots:
	void onlyDejaVuIsOffered();
	void captionsFitTheirDesignedRectangles_data();
	void captionsFitTheirDesignedRectangles();
};

void Fonts_Test::onlyDejaVuIsOffered()
{
	// Else this test would show nothing about a machine without them.
	for (const QString &family : QFontDatabase::families())
		QVERIFY2(QFontInfo(QFont(family)).family().startsWith("DejaVu"), qPrintable(family));
	TForm1 form;
	QString family = QFontInfo(form.font()).family();
	QVERIFY2(family.startsWith("DejaVu Sans"), qPrintable(family));
}

void Fonts_Test::captionsFitTheirDesignedRectangles_data()
{
	QTest::addColumn<QString>("name");
	QTest::addColumn<QRect>("geometry");

	for (const form_design::Control &c : form_design::controls)
		if (c.kind == form_design::Kind::label)
			QTest::newRow(c.name) << c.name << QRect(c.left, c.top, c.width, c.height);
}

void Fonts_Test::captionsFitTheirDesignedRectangles()
{
	QFETCH(QString, name);
	QFETCH(QRect, geometry);
	TForm1 form;
	form.show();
	QVERIFY(QTest::qWaitForWindowExposed(&form));

	auto *label = form.findChild<QLabel *>(name);
	QCOMPARE(label->geometry(), geometry);
	int width = QFontMetrics(label->font()).horizontalAdvance(label->text());
	QVERIFY2(width <= geometry.width(),
		 qPrintable(QString("%1 pixels wide in %2 px %3").arg(width)
				.arg(QFontInfo(label->font()).pixelSize())
				.arg(QFontInfo(label->font()).family())));
	QVERIFY(label->sizeHint().width() <= geometry.width());
}

QTEST_MAIN(Fonts_Test)
#include "fonts_test.moc"
