#pragma once
// The small pictures of the connection settings and the controller search, drawn in code: the
// address status (bitmap 194: 0 found, 2 not yet known, 3 not found), the serial line (bitmap
// 191, icon 2) and the search list's device states (bitmap 187: 0 silent, 1 answers, 2 answers,
// second kind).

class QPixmap;

class CStatusIcons
{
public:
    static QPixmap addressStatus(int index);
    static QPixmap serialLine(int index);
    static QPixmap deviceState(int index);
};
