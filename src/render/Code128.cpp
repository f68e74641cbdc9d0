/*
 * Turns bytes into Code 128 symbol values and then into a row of bar and space modules. Four entry
 * points differ in how they choose the values: explicit invocations, automatic subsets, GS1 data
 * with parentheses, and a 20-digit number with its own check digit. Each puts a start character
 * first, appends the data and ends in fechar, which adds the checksum and draws the modules. An
 * error on the way is left in erro, and fechar then drops the values, so a failed symbol has no
 * bars.
 */
#include "Code128.h"

namespace tavro::render {

namespace {

// Bar and space widths of the 107 symbol characters (the stop has seven).
const char* const Padroes[] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", "221312",
    "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", "221231", "213212",
    "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211", "212123", "212321", "232121",
    "111323", "131123", "131321", "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",
    "132131", "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131", "311123",
    "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111", "111224", "111422", "121124",
    "121421", "141122", "141221", "112214", "112412", "122114", "122411", "142112", "142211", "241211", "221114",
    "413111", "241112", "134111", "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112",
    "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

// These are values of the standard, used as indexes into Padroes. Their meaning depends on the
// current subset: 99 switches to C from A or B, but inside C it is the digit pair "99". Fnc1 is
// 102 in all three subsets.
constexpr int StartA = 103, StartB = 104, StartC = 105, Fnc1 = 102, CodigoA = 101, CodigoB = 100, CodigoC = 99;
// Exists only in A and B; in C the value 98 is a pair of digits.
constexpr int Shift = 98;

enum Subconjunto { A, B, C };

// Gives the value of a character in subset A or B, or -1 if the subset lacks it. A covers bytes 0
// to 95 with the controls placed after the printable ones, and B covers 32 to 127. So "a" (97) is
// -1 in A and 65 in B. Callers handle C themselves, since it works on pairs.
int valorEm(Subconjunto s, unsigned char c)
{
    if (s == A) {
        if (c < 32)
            return c + 64;
        if (c < 96)
            return c - 32;
        return -1;
    }
    if (c >= 32 && c < 128)
        return c - 32;
    return -1;
}

// Closes the symbol: the start counts once and each later value is multiplied by its position,
// modulo 103. For "12" in subset C the values are 105 and 12, the sum is 105 + 1 * 12 = 117, and
// the check value is 14. It must run last and once, as it appends to valores.
void fechar(Code128& r)
{
    if (!r.erro.isEmpty() || r.valores.isEmpty()) {
        r.valores.clear();
        if (r.erro.isEmpty())
            r.erro = QStringLiteral("sem dados");
        return;
    }
    long soma = r.valores.first();
    for (qsizetype i = 1; i < r.valores.size(); ++i)
        soma += long(i) * r.valores[i];
    r.valores << int(soma % 103);
    r.modulos = ModulosCode128(r.valores);
}

bool digito(char c)
{
    return c >= '0' && c <= '9';
}

// The data characters after automatic subsets: `fnc1` marks the positions of FNC1.
// With `continua` the symbol already stands in subset C (after a start C and FNC1).
void automatico(Code128& r, const QByteArray& d, const QList<bool>& fnc1, bool continua)
{
    // Length of the run of digits from i. An FNC1 mark ends the run, because a pair of digits
    // can't span it.
    auto digitosDesde = [&](qsizetype i) {
        qsizetype n = 0;
        while (i + n < d.size() && !fnc1[i + n] && digito(d[i + n]))
            ++n;
        return n;
    };
    Subconjunto s = C;
    qsizetype i = 0;
    if (!continua) {
        const qsizetype n = digitosDesde(0);
        // Starting in C pays off with four or more leading digits, or when the data is nothing but
        // an even number of digits; a leading FNC1 also starts there. "1234A" starts in C and
        // "123" in B. The test for empty data comes before fnc1[0] is read.
        if ((n >= 4 || (n == d.size() && n >= 2 && n % 2 == 0)) || (d.isEmpty() == false && fnc1[0])) {
            s = C;
            r.valores << StartC;
        } else {
            const bool controle = !d.isEmpty() && static_cast<unsigned char>(d[0]) < 32;
            s = controle ? A : B;
            r.valores << (controle ? StartA : StartB);
        }
    }
    while (i < d.size()) {
        if (fnc1[i]) {
            r.valores << Fnc1;
            ++i;
            continue;
        }
        const qsizetype n = digitosDesde(i);
        const bool fim = i + n == d.size();
        // Going to C costs one symbol, so the run must be long enough: six digits, or four at the
        // end. An odd run, from seven or from five at the end, first writes one digit in the
        // current subset. "A12345" becomes start B, 33 for "A", 17 for "1", 99 to enter C, then 23
        // and 45.
        if (s != C && n >= 4 && (n >= 6 || fim || i == 0) && n % 2 == 0) {
            r.valores << CodigoC;
            s = C;
        } else if (s != C && n >= 5 && (n >= 7 || fim) && n % 2 == 1) {
            // one digit before the pairs in the current subset
            r.valores << valorEm(s, static_cast<unsigned char>(d[i]));
            ++i;
            r.texto += QLatin1Char(d[i - 1]);
            r.valores << CodigoC;
            s = C;
            continue;
        }
        if (s == C) {
            if (n >= 2) {
                r.valores << (d[i] - '0') * 10 + (d[i + 1] - '0');
                r.texto += QLatin1Char(d[i]);
                r.texto += QLatin1Char(d[i + 1]);
                i += 2;
                continue;
            }
            // Subset C can't hold a single digit or another character, so it is left for A or B:
            // "12345" gives 12 and 34, then the code for B and 21 for the "5".
            const unsigned char c = static_cast<unsigned char>(d[i]);
            s = c < 32 ? A : B;
            r.valores << (s == A ? CodigoA : CodigoB);
        }
        const unsigned char c = static_cast<unsigned char>(d[i]);
        int v = valorEm(s, c);
        // The change of subset is lasting and not a shift for one character. A and B together
        // cover bytes 0 to 127, so only 128 and above end in the error.
        if (v < 0) {
            const Subconjunto outro = s == A ? B : A;
            v = valorEm(outro, c);
            if (v < 0) {
                r.erro = QStringLiteral("caractere %1 fora do Code 128").arg(int(c));
                return;
            }
            r.valores << (outro == A ? CodigoA : CodigoB);
            s = outro;
        }
        r.valores << v;
        r.texto += QLatin1Char(char(c));
        ++i;
    }
}

// Data with ">8" turned into FNC1 marks (the other invocations kept as they stand).
void separaFnc1(const QByteArray& dados, QByteArray& d, QList<bool>& fnc1)
{
    // d and fnc1 grow together, one entry per position. The zero byte is a placeholder, and the
    // mark tells it from a real zero in the data: "A>8B" gives three positions, with the mark on
    // the second.
    for (qsizetype i = 0; i < dados.size(); ++i) {
        if (dados[i] == '>' && i + 1 < dados.size() && dados[i + 1] == '8') {
            d += '\0';
            fnc1 << true;
            ++i;
            continue;
        }
        d += dados[i];
        fnc1 << false;
    }
}

} // namespace

// Expands the values into modules, true for a bar and false for a space. A pattern starts with a
// bar and is 11 modules wide, while the stop, added here, has 13; so the values 105, 12 and 14
// give 3 * 11 + 13 = 46 modules. No quiet zone is included, and values outside 0 to 105 are
// skipped.
QList<bool> ModulosCode128(const QList<int>& valores)
{
    QList<bool> m;
    auto poe = [&m](const char* p) {
        bool barra = true;
        for (; *p; ++p, barra = !barra)
            for (int k = 0; k < *p - '0'; ++k)
                m << barra;
    };
    for (int v : valores)
        if (v >= 0 && v < 106)
            poe(Padroes[v]);
    poe(Padroes[106]);
    return m;
}

// Encodes exactly what the data asks for, with no choice of subset: ">" and a following character
// form an invocation, and the rest is data of the current subset. It starts in B unless the first
// two bytes name another start.
Code128 Code128Manual(const QByteArray& dados)
{
    Code128 r;
    qsizetype i = 0;
    Subconjunto s = B;
    if (dados.size() >= 2 && dados[0] == '>' && (dados[1] == '9' || dados[1] == ':' || dados[1] == ';')) {
        s = dados[1] == '9' ? A : dados[1] == ':' ? B : C;
        i = 2;
    }
    r.valores << (s == A ? StartA : s == B ? StartB : StartC);
    bool shift = false;
    while (i < dados.size() && r.erro.isEmpty()) {
        const char c = dados[i];
        // A ">" as the last byte has nothing to invoke and is treated as ordinary data below.
        if (c == '>' && i + 1 < dados.size()) {
            const char k = dados[i + 1];
            i += 2;
            int literal = -1;
            switch (k) {
            case '<':
            case '0':
                literal = '>';
                break;
            case '=':
                literal = '~';
                break;
            case '1':
                if (s == C)
                    r.erro = QStringLiteral("invocação >1 no subconjunto C");
                r.valores << 95;
                continue;
            case '2':
                // -1 marks an invocation that subset C doesn't have; the test after the switch
                // turns it into the error, so the mark never reaches the checksum.
                r.valores << (s == C ? -1 : 96);
                break;
            case '3':
                r.valores << (s == C ? -1 : 97);
                break;
            case '4':
                if (s == C)
                    r.valores << -1;
                else {
                    r.valores << Shift;
                    shift = true;
                }
                break;
            case '5':
                if (s == C)
                    r.valores << -1;
                else {
                    r.valores << CodigoC;
                    s = C;
                }
                break;
            case '6':
                r.valores << CodigoB; // FNC4 in subset B
                if (s != B)
                    s = B;
                break;
            case '7':
                r.valores << CodigoA; // FNC4 in subset A
                if (s != A)
                    s = A;
                break;
            case '8':
                r.valores << Fnc1;
                break;
            default:
                r.erro = QStringLiteral("invocação >%1 desconhecida").arg(QLatin1Char(k));
                // The continue belongs to the while loop, whose condition ends it now that erro is
                // set.
                continue;
            }
            if (!r.valores.isEmpty() && r.valores.last() == -1) {
                r.erro = QStringLiteral("invocação >%1 no subconjunto C").arg(QLatin1Char(k));
                continue;
            }
            // Function and subset codes print nothing, so only the escaped literals go on to add
            // to the text.
            if (literal < 0)
                continue;
            if (s == C) {
                r.erro = QStringLiteral("caractere > ou ~ no subconjunto C");
                continue;
            }
            r.valores << valorEm(s, static_cast<unsigned char>(literal));
            r.texto += QLatin1Char(char(literal));
            continue;
        }
        if (s == C) {
            // The bound is tested before the second byte is read. An odd digit at the end is
            // therefore an error here, where the automatic encoder would change subset.
            if (!digito(c) || i + 1 >= dados.size() || !digito(dados[i + 1])) {
                r.erro = QStringLiteral("o subconjunto C aceita só pares de dígitos");
                continue;
            }
            r.valores << (c - '0') * 10 + (dados[i + 1] - '0');
            r.texto += QLatin1Char(c);
            r.texto += QLatin1Char(dados[i + 1]);
            i += 2;
            continue;
        }
        // A shift applies to one data character and leaves s as it was: in B, ">4" followed by
        // byte 1 writes 98 and then 65, the value in A, and the next character is read in B again.
        const Subconjunto este = shift ? (s == A ? B : A) : s;
        shift = false;
        const int v = valorEm(este, static_cast<unsigned char>(c));
        if (v < 0) {
            r.erro = QStringLiteral("caractere %1 fora do subconjunto").arg(int(static_cast<unsigned char>(c)));
            continue;
        }
        r.valores << v;
        r.texto += QLatin1Char(c);
        ++i;
    }
    fechar(r);
    return r;
}

Code128 Code128Automatico(const QByteArray& dados)
{
    Code128 r;
    QByteArray d;
    QList<bool> fnc1;
    separaFnc1(dados, d, fnc1);
    automatico(r, d, fnc1, false);
    fechar(r);
    return r;
}

// Builds a GS1 symbol: the parentheses are removed from the encoded data but stay in the readable
// text.
Code128 Code128Gs1(const QByteArray& dados)
{
    Code128 r;
    QByteArray d;
    QList<bool> fnc1;
    // Parentheses mark the application identifiers: a field after one of variable length
    // is separated by FNC1, as GS1 asks (the predefined lengths need none).
    static const QByteArrayList fixos{"00", "01", "02", "03", "04", "11", "12", "13", "14", "15", "16",
                                      "17", "18", "19", "20", "31", "32", "33", "34", "35", "36", "41"};
    QByteArray limpo;
    QByteArray ai;
    bool dentro = false;
    for (qsizetype i = 0; i < dados.size(); ++i) {
        const char c = dados[i];
        if (c == '(') {
            // The separator is decided when the next identifier opens, so the last field gets
            // none. "(10)ABC(21)7" becomes "10ABC>8217", as 10 isn't among the fixed prefixes.
            // Only the first two digits are compared, and a ">8" already given isn't doubled.
            if (!ai.isEmpty() && !fixos.contains(ai.left(2)) && !limpo.endsWith(">8"))
                limpo += ">8";
            ai.clear();
            dentro = true;
        } else if (c == ')') {
            dentro = false;
        } else {
            if (dentro)
                ai += c;
            limpo += c;
        }
    }
    // Start C and FNC1 are written below in any case, so the same invocations at the front of the
    // data are removed first, in the order in which they would stand.
    if (limpo.startsWith(">;"))
        limpo = limpo.mid(2);
    if (limpo.startsWith(">8"))
        limpo = limpo.mid(2);
    separaFnc1(limpo, d, fnc1);
    r.valores << StartC << Fnc1;
    automatico(r, d, fnc1, true);
    // Replaces the text gathered by automatico, which has no parentheses.
    r.texto = QString::fromLatin1(dados).remove(QStringLiteral(">;")).remove(QStringLiteral(">8"));
    fechar(r);
    return r;
}

// Keeps only the digits, brings them to 19 and adds a check digit, for ten pairs in subset C after
// FNC1.
Code128 Code128Ucc(const QByteArray& dados)
{
    Code128 r;
    QByteArray d;
    for (char c : dados)
        if (digito(c))
            d += c;
    // Longer input is cut on the right, so a check digit given as the 20th is dropped and
    // calculated again; shorter input is filled with zeros on the left.
    d = d.left(19).rightJustified(19, '0');
    int soma = 0;
    // Weights run 3, 1, 3 from the right. For the input "1" the sum is 3 and the digit 7, so the
    // last pair is 17. The outer % 10 turns a 10 into 0 when the sum is a multiple of ten.
    for (int i = 0; i < 19; ++i)
        soma += (d[18 - i] - '0') * (i % 2 == 0 ? 3 : 1);
    d += char('0' + (10 - soma % 10) % 10);
    r.valores << StartC << Fnc1;
    for (int i = 0; i < 20; i += 2)
        r.valores << (d[i] - '0') * 10 + (d[i + 1] - '0');
    r.texto = QString::fromLatin1(d);
    fechar(r);
    return r;
}

} // namespace tavro::render
