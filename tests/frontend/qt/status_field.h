// The status field as a user sees it without the focus: the line whole
// where it fits, otherwise its beginning and "…", never cut at the edge.
#pragma once

#include <QFontMetrics>
#include <QLineEdit>
#include <QString>
#include <QTextDocument>

// The text a tooltip shows: markup as the tooltip renders it, plain text
// as it stands.
inline QString Tip_As_Shown(const QString &tip)
{
	if (!Qt::mightBeRichText(tip))
		return tip;
	QTextDocument document;
	document.setHtml(tip);
	return document.toPlainText().replace(QChar::LineSeparator, '\n');
}

inline QString Status_Field_Fault(const QLineEdit *field, const QString &whole)
{
	const QString shown = field->text();
	const int width = QFontMetrics(field->font()).horizontalAdvance(shown);
	if (width >= field->width())
		return "the field shows more than fits: " + shown.left(80);
	if (shown == whole)
		return "";
	if (!shown.endsWith(QChar(0x2026)) || !whole.startsWith(shown.chopped(1)))
		return "the field shows neither the line nor its beginning and \u2026: " + shown.left(80);
	return "";
}

#define VERIFY_STATUS_SHOWN(field, whole)                                                   \
	do {                                                                                \
		const QString fault = Status_Field_Fault((field), (whole));                 \
		QVERIFY2(fault.isEmpty(), qPrintable(fault));                               \
	} while (false)
