#pragma once
// Code 128 as a label printer builds it from its field data: the subsets and function
// characters the data asks for with invocation codes (">9" start A, ">:" start B,
// ">;" start C, ">5" ">6" ">7" code changes, ">8" FNC1, ...), so that the bars are
// those the printer draws. Data without a start code begins in subset B.
#include <QByteArray>
#include <QList>
#include <QString>

namespace tavro::render {

struct Code128 {
    QList<int> valores;  // symbol characters: start, data, check (the stop is implied)
    QString texto;       // the interpretation line (function characters left out)
    QString erro;        // why the data cannot be encoded (then `valores` is empty)
    QList<bool> modulos; // bars (true) and spaces, start to stop, one per module
};

// Mode N of ^BC: invocation codes as above.
Code128 Code128Manual(const QByteArray& dados);
// Mode A: the shortest subsets for the data (digit pairs in subset C); ">8" is still FNC1.
Code128 Code128Automatico(const QByteArray& dados);
// Mode D: GS1-128 (FNC1 first; "(" and ")" around application identifiers are left
// out of the bars, an FNC1 is written where ">8" stands).
Code128 Code128Gs1(const QByteArray& dados);
// Mode U: UCC case: 19 digits (shorter data padded with zeros, longer cut) and a
// modulo-10 check digit, FNC1 first, subset C.
Code128 Code128Ucc(const QByteArray& dados);

// The bars of a list of symbol characters (start, data, check), stop appended.
QList<bool> ModulosCode128(const QList<int>& valores);

} // namespace tavro::render
