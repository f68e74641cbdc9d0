/*
 * Turns ZPL printer text into label images, and collects along the way the stored graphics and a
 * report for commands it cannot draw. Renderizador strips line ends, cuts the text into commands
 * and runs them in order, changing either lasting printer settings or the field being gathered.
 * When a field closes it becomes a Desenho: a size, a transform and a closure that paints it
 * upright at the origin. The closing ^XZ fixes the label's size, paints those closures in order on
 * a white image and appends it to the result. Field commands count only between ^XA and ^XZ, a
 * graphic must be loaded before the field that recalls it closes, and painting needs a running
 * QGuiApplication.
 */
#include "RenderZPL.h"

#include "Code128.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace tavro::render {

namespace {

// Text past this size is cut before parsing, and the cut is reported at this offset.
constexpr qsizetype MaximoTexto = qsizetype(64) << 20;    // bytes of one printer text
// Checked against width times length before the image is allocated; at four bytes per dot a label
// of this size takes 128 MiB.
constexpr qint64 MaximoPixelsEtiqueta = qint64(32) << 20; // dots of one label
// Compared with the running sum in m_pixels, so four labels of the largest size use it up.
constexpr qint64 MaximoPixelsTexto = qint64(128) << 20;   // dots of all labels of a text
// Applies to the joined ^FD and ^FV data of a field; the data of ^GF is bounded by the graphic's
// own size limits instead.
constexpr qsizetype MaximoDadosCampo = 3072;              // bytes of a field's data, as printers take them
constexpr qsizetype MaximoCampos = 20000;                 // fields of one label

// Code page 850 from 0x80 (the printer's code pages 0 and 13 above ASCII).
const char16_t Cp850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};
// Code page 1252 from 0x80 to 0x9F (above, as Latin-1).
const char16_t Cp1252[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                             0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                             0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Converts field bytes to text under the ^CI setting: 28 is UTF-8, 27 is code page 1252, and the
// other accepted values fall through to code page 850. Run it after ^FH escapes are resolved,
// because an escape may supply one byte of a longer UTF-8 sequence.
QString decodifica(const QByteArray& b, int ci)
{
    if (ci == 28)
        return QString::fromUtf8(b);
    QString r;
    r.reserve(b.size());
    for (char ch : b) {
        const auto c = static_cast<unsigned char>(ch);
        // ASCII is the same in both single-byte pages, so the tables start at 0x80 and are indexed
        // with that offset taken off.
        if (c < 0x80)
            r += QChar(c);
        else if (ci == 27)
            r += c < 0xA0 ? QChar(Cp1252[c - 0x80]) : QChar(c);
        else
            r += QChar(Cp850[c - 0x80]);
    }
    return r;
}

// A number of a command's parameters: digits only (sign allowed where `negativo`),
// saturated at the bounds; `padrao` when empty or not a number.
int numero(const QByteArray& p, int padrao, int minimo, int maximo)
{
    const QByteArray t = p.trimmed();
    qsizetype i = 0;
    bool menos = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
        menos = t[i] == '-';
        ++i;
    }
    // A lone sign or a leading letter gives the default, which is returned without clamping. ^LL
    // and ^PW depend on that: their default 0 lies below their minimum and means "not set".
    if (i >= t.size() || t[i] < '0' || t[i] > '9')
        return padrao;
    // Capping at 2^40 on each digit keeps the next multiplication by ten within 64 bits however
    // long the number is. Reading stops at the first non-digit, so "12abc" gives 12.
    qint64 v = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
        v = std::min<qint64>(v * 10 + (t[i] - '0'), qint64(1) << 40);
    if (menos)
        v = -v;
    return int(std::clamp<qint64>(v, minimo, maximo));
}

// Unlike numero, the whole parameter must parse: "2.5x" gives the default, not 2.5.
double decimal(const QByteArray& p, double padrao, double minimo, double maximo)
{
    bool ok = false;
    const double v = p.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return padrao;
    return std::clamp(v, minimo, maximo);
}

// Reads a one-letter option from the first byte, so "yes" counts as 'Y'; an empty or blank
// parameter gives the default, which is not uppercased.
char letra(const QByteArray& p, char padrao)
{
    const QByteArray t = p.trimmed();
    // The cast matters: toupper is undefined for negative values, which a plain char above 0x7F
    // can have.
    return t.isEmpty() ? padrao : char(std::toupper(static_cast<unsigned char>(t[0])));
}

// Returns -1 for anything that is not a hexadecimal digit; callers use that as their validity test
// before combining two digits.
int digitoHex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Builds the key under which graphics are stored and looked up, so ~DG and ^XG must both go
// through it. "logo" becomes "R:LOGO.GRF" and "e:logo" becomes "E:LOGO.GRF".
QString nomeGrafico(QByteArray nome)
{
    nome = nome.trimmed().toUpper();
    if (nome.size() < 2 || nome[1] != ':')
        nome.prepend("R:");
    // The search for a dot skips the two characters of the drive, which are present by now.
    if (!nome.mid(2).contains('.'))
        nome += ".GRF";
    return QString::fromLatin1(nome);
}

// A graphic from its data as ~DG and ^GF write it: hexadecimal with the printer's
// compression (counts G-Y and g-z, "," "!" ":"), or :B64: / :Z64:. Null on bad data.
QImage graficoDeDados(const QByteArray& dados, qint64 total, qint64 porLinha, QString& erro)
{
    // Rejecting zero here protects the division below; the other limits keep the buffer small
    // enough to allocate.
    if (porLinha <= 0 || total <= 0 || total > MaximoGrafico || porLinha > total) {
        erro = QStringLiteral("tamanho do gráfico inválido");
        return {};
    }
    // Rounds up so that a partial last row still gets its place: 10 bytes at 4 per row make 3
    // rows.
    const qint64 linhas = (total + porLinha - 1) / porLinha;
    if (porLinha * 8 > MaximoDimensao || linhas > MaximoDimensao) {
        erro = QStringLiteral("gráfico grande demais");
        return {};
    }
    // Starts all zero, which is white, so rows or bytes that the data does not supply stay blank.
    QByteArray bytes(qsizetype(linhas * porLinha), '\0');
    const QByteArray d = dados.trimmed();
    if (d.startsWith(":B64:") || d.startsWith(":Z64:")) {
        // After the five-character marker comes base64, optionally followed by a colon and a
        // checksum. The checksum is cut off so that it is not decoded as image bytes.
        QByteArray corpo = d.mid(5);
        const qsizetype crc = corpo.lastIndexOf(':');
        if (crc >= 0)
            corpo.truncate(crc);
        QByteArray bruto = QByteArray::fromBase64(corpo);
        if (d.startsWith(":Z64:")) {
            // qUncompress wants the expected size as four big-endian bytes before the zlib stream,
            // which the printer format does not carry. For 300 bytes the prefix is 00 00 01 2C.
            QByteArray comTamanho(4, '\0');
            const auto n = quint32(bytes.size());
            comTamanho[0] = char(n >> 24);
            comTamanho[1] = char(n >> 16);
            comTamanho[2] = char(n >> 8);
            comTamanho[3] = char(n);
            bruto = qUncompress(comTamanho + bruto);
            // An empty result is how qUncompress signals damaged data.
            if (bruto.isEmpty()) {
                erro = QStringLiteral("dados :Z64: inválidos");
                return {};
            }
        }
        // Copies the shorter of the two lengths: excess data is dropped and missing data leaves
        // the zeros in place.
        std::copy_n(bruto.constData(), std::min(bruto.size(), bytes.size()), bytes.data());
    } else {
        // Rows are assembled as text, two hexadecimal digits per byte, and converted when they
        // close.
        const qint64 porLinhaHex = porLinha * 2;
        // The row before the first counts as blank, so a ":" at the very start gives a white row.
        QByteArray linha, anterior(qsizetype(porLinhaHex), '0');
        qint64 feitas = 0;
        int repete = 0;
        // Fills the row to full length, packs its digits into bytes, keeps it as the row ":" can
        // repeat and moves on. It must not run once all rows are done, which the conditions at its
        // callers ensure.
        auto fechaLinha = [&](char preenche) {
            while (qint64(linha.size()) < porLinhaHex)
                linha += preenche;
            for (qint64 k = 0; k < porLinha; ++k)
                bytes[qsizetype(feitas * porLinha + k)] =
                    char(digitoHex(linha[qsizetype(2 * k)]) * 16 + digitoHex(linha[qsizetype(2 * k + 1)]));
            anterior = linha;
            linha.clear();
            ++feitas;
        };
        // Stops as soon as every row is filled, so trailing data is ignored.
        for (qsizetype i = 0; i < d.size() && feitas < linhas; ++i) {
            const char c = d[i];
            // Count letters add up until a digit uses them: G to Y stand for 1 to 19, g to z for
            // 20 to 400 in steps of 20. In "hKF", h gives 40 and K gives 5, so 45 F digits follow.
            if (c >= 'G' && c <= 'Y')
                repete += c - 'G' + 1;
            else if (c >= 'g' && c <= 'z')
                repete += (c - 'g' + 1) * 20;
            else if (c == ',')
                fechaLinha('0');
            else if (c == '!')
                fechaLinha('F');
            else if (c == ':') {
                // Repeats the previous row only at the start of a row; the copy is already full
                // length, so closing it adds no padding.
                if (linha.isEmpty()) {
                    linha = anterior;
                    fechaLinha('0');
                }
            } else if (digitoHex(c) >= 0) {
                // Without a count the digit stands once. A run is cut at the row's end and does
                // not spill into the next row; at least one place is free here because a full row
                // is closed at once.
                const qint64 n = std::clamp<qint64>(repete == 0 ? 1 : repete, 1, porLinhaHex - linha.size());
                linha += QByteArray(qsizetype(n), char(std::toupper(static_cast<unsigned char>(c))));
                repete = 0;
                // A row that fills up closes by itself, so data without "," or "!" needs no row
                // marks.
                if (qint64(linha.size()) >= porLinhaHex)
                    fechaLinha('0');
            } else if (c != ' ') {
                erro = QStringLiteral("caractere inválido nos dados do gráfico");
                return {};
            }
        }
        // Data that ends in the middle of a row still yields that row, padded with white.
        if (!linha.isEmpty() && feitas < linhas)
            fechaLinha('0');
    }
    QImage img(int(porLinha * 8), int(linhas), QImage::Format_Mono);
    // A set bit prints black, so index 1 is black and index 0 white.
    img.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // Copied row by row because QImage pads each scan line to a multiple of four bytes: a row of 3
    // data bytes occupies 4 in the image.
    for (int y = 0; y < img.height(); ++y)
        std::copy_n(bytes.constData() + qsizetype(y) * qsizetype(porLinha), qsizetype(porLinha), img.scanLine(y));
    return img;
}

// The scalable font that stands in for the printer's fonts.
QString familiaFonte()
{
    // The mutex guards both statics, so renderings on several threads load the font once and read
    // a finished name.
    static QMutex mutex;
    static QString familia;
    static bool carregada = false;
    QMutexLocker l(&mutex);
    // Fonts can be registered only when a QGuiApplication exists. An earlier call returns an empty
    // name without setting the flag, so a later one can still load the font.
    if (!carregada && QGuiApplication::instance()) {
        carregada = true;
        const char* const arquivos[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf",
                                        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
        for (const char* a : arquivos) {
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(a));
            // The first file that loads wins; a file that is absent gives a negative id and the
            // next is tried.
            if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty()) {
                familia = QFontDatabase::applicationFontFamilies(id).first();
                break;
            }
        }
        // With neither file usable, the family is asked for by name and Qt's font matching decides
        // what is drawn.
        if (familia.isEmpty())
            familia = QStringLiteral("DejaVu Sans");
    }
    return familia;
}

// A font `altura` dots high (the character cell), `largura` dots wide per character:
// the em is the cell's height; the horizontal scale gives the width.
struct Fonte {
    QFont fonte;
    // Horizontal stretch applied when painting; QFontMetricsF does not know of it, so measured
    // widths have to be multiplied by it.
    double escalaX = 1;
    double linhaBase = 0; // from the top of the cell
    int altura = 0;
};

Fonte fonte(int altura, int largura)
{
    Fonte f;
    f.altura = altura;
    f.fonte = QFont(familiaFonte());
    f.fonte.setPixelSize(std::max(1, altura));
    f.fonte.setHintingPreference(QFont::PreferNoHinting);
    f.fonte.setKerning(false);
    f.fonte.setBold(true);
    f.escalaX = largura > 0 ? double(largura) / double(std::max(1, altura)) : 1.0;
    f.linhaBase = altura * 0.8;
    return f;
}

// The width as it will be painted: an advance of 200 in the unscaled font at a scale of 0.5 takes
// 100 dots. Line breaking and alignment rely on it matching the scale used by the painter.
double larguraTexto(const Fonte& f, const QString& t)
{
    return QFontMetricsF(f.fonte).horizontalAdvance(t) * f.escalaX;
}

// A field ready to paint. The closure draws upright from (0, 0) within `tamanho`, and `posicao`
// carries that frame onto the label. It runs only at ^XZ, when the Campo is long gone, so whatever
// it needs must be captured by value.
struct Desenho {
    QTransform posicao;
    QSizeF tamanho;
    std::function<void(QPainter&)> desenhar;
    bool reverso = false;
    // What the caller gets back about the field; its area is filled in when the label closes.
    CampoDesenhado campo;
};

// The order is significant: fechaCampo treats everything between Texto and GB as a barcode and GB
// and later as graphics. A new type must go in the right group.
enum class Tipo { Texto, BC, BE, B2, BQ, BX, GB, GC, GD, GE, XG, GF };

// What the commands of one field have said so far. It is replaced by a fresh Campo when the field
// closes, so the defaults here are those of a field with nothing set.
struct Campo {
    bool posicionado = false;
    bool ft = false;
    int x = 0, y = 0;
    char orientacao = 'N';
    // False until an ^A command; the size then comes from ^CF and the orientation from ^FW.
    bool fonteDefinida = false;
    int altura = 0, largura = 0;
    char nomeFonte = '0';
    bool fh = false;
    char fhIndicador = '_';
    bool fr = false;
    bool fb = false;
    int fbLargura = 0, fbLinhas = 1, fbEspaco = 0, fbRecuo = 0;
    char fbJustifica = 'L';
    Tipo tipo = Tipo::Texto;
    QList<QByteArray> parametros; // of the command that gave the type
    QString comando;
    // Offset in the caller's text, used when reporting a problem with the field.
    qsizetype posicao = 0;
    // Tells an empty ^FD from none at all: the first still makes a text field, the second does
    // not.
    bool temDados = false;
    QByteArray dados;
};

QList<QByteArray> separa(const QByteArray& p)
{
    return p.split(',');
}

// An absent parameter reads as an empty one, so numero and letra apply the same default to both.
QByteArray param(const QList<QByteArray>& p, int i)
{
    return i < p.size() ? p[i] : QByteArray();
}

// Replaces the indicator and two hexadecimal digits by the byte they name: with '_' as indicator,
// "_41" becomes "A". An indicator not followed by two such digits stays in the text as it is.
QByteArray aplicaFh(const QByteArray& d, char indicador)
{
    QByteArray r;
    r.reserve(d.size());
    for (qsizetype i = 0; i < d.size(); ++i) {
        if (d[i] == indicador && i + 2 < d.size() + 0 && digitoHex(d[i + 1]) >= 0 && digitoHex(d[i + 2]) >= 0) {
            r += char(digitoHex(d[i + 1]) * 16 + digitoHex(d[i + 2]));
            // Together with the loop's own step this passes the indicator and both digits.
            i += 2;
        } else {
            r += d[i];
        }
    }
    return r;
}

// The modules of a symbol that libzint encoded (rows of bars or a matrix).
struct Simbolo {
    // Columns and rows of modules; a linear symbol uses a row of `modulos` as its bars.
    int largura = 0, linhas = 0;
    std::vector<std::vector<bool>> modulos;
    QString texto;
    QString erro;
};

// Runs libzint once and copies the result into plain vectors, so nothing refers to the library's
// symbol afterwards. On failure `erro` is set and the sizes stay 0; callers test it first.
Simbolo zint(int simbologia, const QByteArray& dados, const std::function<void(zint_symbol*)>& opcoes)
{
    Simbolo s;
    // The deleter frees the symbol on every way out, including the error returns.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> z(ZBarcode_Create(), ZBarcode_Delete);
    if (!z) {
        s.erro = QStringLiteral("sem memória");
        return s;
    }
    z->symbology = simbologia;
    // Bytes go in as they are, without conversion from UTF-8.
    z->input_mode = DATA_MODE;
    // Must run before encoding, which reads the options set here.
    if (opcoes)
        opcoes(z.get());
    const int r =
        ZBarcode_Encode(z.get(), reinterpret_cast<const unsigned char*>(dados.constData()), int(dados.size()));
    // Codes below ZINT_ERROR are warnings, and the symbol is still usable.
    if (r >= ZINT_ERROR) {
        s.erro = QString::fromLatin1(z->errtxt);
        return s;
    }
    // The limits keep the indexes used below within 144 bytes per row and 200 rows.
    s.largura = std::clamp(z->width, 0, 144 * 8);
    s.linhas = std::clamp(z->rows, 0, 200);
    s.texto = QString::fromUtf8(reinterpret_cast<const char*>(z->text));
    s.modulos.assign(size_t(s.linhas), std::vector<bool>(size_t(s.largura)));
    // Modules are packed eight to a byte, lowest bit first: column 10 is bit 2 of byte 1.
    for (int y = 0; y < s.linhas; ++y)
        for (int x = 0; x < s.largura; ++x)
            s.modulos[size_t(y)][size_t(x)] = (z->encoded_data[y][x >> 3] >> (x & 7)) & 1;
    return s;
}

// Bars of a linear symbol: (start, width) in dots.
using Barras = QList<QPair<int, int>>;

// Joins neighbouring dark modules into one bar and scales by the module width. Modules 1101 at 2
// dots give the bars (0, 4) and (6, 2); painting whole bars needs fewer rectangles than painting
// modules.
Barras barrasDeModulos(const std::vector<bool>& m, int modulo)
{
    Barras b;
    for (size_t i = 0; i < m.size();) {
        size_t f = i;
        while (f < m.size() && m[f] == m[i])
            ++f;
        if (m[i])
            b << qMakePair(int(i) * modulo, int(f - i) * modulo);
        i = f;
    }
    return b;
}

// The right edge of the last bar; it relies on the bars being in left-to-right order, and spaces
// after the last bar do not count.
int larguraBarras(const Barras& b)
{
    return b.isEmpty() ? 0 : b.last().first + b.last().second;
}

// Holds state of three lifetimes: the current field (`m_campo`), the current label (`m_desenhos`
// and its flags, cleared at ^XA) and the printer settings, which pass from one label to the next
// as they do on the device.
class Renderizador {
public:
    Renderizador(const QByteArray& texto, const Opcoes& opcoes) : m_opcoes(opcoes)
    {
        // Graphics from the caller are available to ^XG from the start, and ~DG adds to them.
        m_r.graficos = opcoes.graficos;
        // Line ends are not part of the printer's text.
        const qsizetype n = std::min(texto.size(), MaximoTexto);
        // `m_t` and `m_pos` grow together: entry i of the second is the original offset of byte i
        // of the first. In "^XA", CR, LF, "^FO" the second caret has index 3 but original offset
        // 5, and reports use the latter.
        m_t.reserve(n);
        m_pos.reserve(n);
        for (qsizetype i = 0; i < n; ++i)
            if (texto[i] != '\r' && texto[i] != '\n') {
                m_t += texto[i];
                m_pos << i;
            }
        if (texto.size() > MaximoTexto)
            desconhecido(QStringLiteral("..."), MaximoTexto, QStringLiteral("texto grande demais: cortado"));
        // A resolution of zero or less means "not given" and becomes 203.
        m_dpi = opcoes.dpi > 0 ? std::clamp(opcoes.dpi, 72, 2400) : 203;
    }

    // Call once per object: the result is moved out at the end.
    Resultado executar()
    {
        qsizetype i = 0;
        while (i < m_t.size()) {
            // Characters between commands that belong to none are skipped here without a report.
            const qsizetype p = proximoPrefixo(i, true);
            if (p < 0)
                break;
            // The returned position is past `p`, so the loop always advances.
            i = comando(p);
        }
        // Drawing happens at ^XZ, so a label still open at the end has produced no image; the
        // report points to its ^XA.
        if (m_dentro)
            desconhecido(QStringLiteral("^XA"), m_inicioEtiqueta, QStringLiteral("etiqueta sem ^XZ: não impressa"));
        return std::move(m_r);
    }

private:
    // With `til` false a tilde is ordinary text, which is what field data needs.
    qsizetype proximoPrefixo(qsizetype de, bool til) const
    {
        for (qsizetype i = de; i < m_t.size(); ++i)
            if (m_t[i] == '^' || (til && m_t[i] == '~'))
                return i;
        return -1;
    }
    // Maps an index in the stripped text to the caller's text; an index past the end gives the
    // last kept byte, and an empty text gives 0.
    qsizetype original(qsizetype i) const { return i < m_pos.size() ? m_pos[i] : m_pos.isEmpty() ? 0 : m_pos.last(); }

    void desconhecido(const QString& c, qsizetype posicaoOriginal, const QString& motivo = {})
    {
        // Bounds the report, as text that is not ZPL could otherwise add an entry for nearly each
        // command.
        if (m_r.desconhecidos.size() < 1000)
            m_r.desconhecidos << ComandoDesconhecido{c, posicaoOriginal, motivo};
    }

    // Reads the command at `p` and returns where the next one may start.
    qsizetype comando(qsizetype p)
    {
        const char prefixo = m_t[p];
        // A command is a prefix and two characters; fewer at the end of the text cannot be
        // interpreted. "^XZ" as the last three bytes still passes.
        if (p + 3 > m_t.size()) {
            desconhecido(QString::fromLatin1(m_t.mid(p)), original(p), QStringLiteral("comando incompleto"));
            return m_t.size();
        }
        // Uppercased, so "^fo" and "^FO" are the same command to executa.
        QByteArray codigo = m_t.mid(p + 1, 2).toUpper();
        // ^Af: the font's name is the command's second character, its parameters follow.
        const qsizetype inicio = p + 3;
        const QString nome = QLatin1Char(prefixo) + QString::fromLatin1(codigo);
        const bool dados = prefixo == '^' && (codigo == "FD" || codigo == "FV");
        // Parameters run to the next prefix. For field data only a caret ends them, so a "~"
        // inside the text of ^FD or ^FV survives.
        qsizetype fim = proximoPrefixo(inicio, !dados);
        if (fim < 0)
            fim = m_t.size();
        const QByteArray parametros = m_t.mid(inicio, fim - inicio);
        executa(prefixo, codigo, nome, parametros, original(p));
        return fim;
    }

    bool foraDaEtiqueta(const QString& nome, qsizetype pos)
    {
        if (m_dentro)
            return false;
        desconhecido(nome, pos, QStringLiteral("fora de ^XA..^XZ"));
        return true;
    }

    // The order of the tests is part of the behaviour. Graphics, ^XA, ignored settings, comments
    // and ^CI work outside a label; everything after the foraDaEtiqueta test needs an open one.
    void executa(char prefixo, const QByteArray& codigo, const QString& nome, const QByteArray& p, qsizetype pos)
    {
        const QList<QByteArray> ps = separa(p);
        // Commands that hold anywhere.
        if (codigo == "DG") {
            // The parameters are name, total bytes, bytes per row and data. The commas are located
            // by hand because a comma within the data means "fill the row", so splitting would
            // break it apart.
            const qsizetype v1 = p.indexOf(','), v2 = v1 < 0 ? -1 : p.indexOf(',', v1 + 1),
                            v3 = v2 < 0 ? -1 : p.indexOf(',', v2 + 1);
            if (v3 < 0) {
                desconhecido(nome, pos, QStringLiteral("parâmetros incompletos"));
                return;
            }
            QString erro;
            const QImage g = graficoDeDados(p.mid(v3 + 1), numero(p.mid(v1 + 1, v2 - v1 - 1), 0, 0, 1 << 30),
                                            numero(p.mid(v2 + 1, v3 - v2 - 1), 0, 0, 1 << 30), erro);
            if (g.isNull())
                desconhecido(nome, pos, erro);
            else
                m_r.graficos.insert(nomeGrafico(p.left(v1)), g);
            return;
        }
        if (codigo == "XA" && prefixo == '^') {
            // A second ^XA does not restart the label: the open one keeps its fields and goes on.
            if (m_dentro) {
                desconhecido(nome, pos, QStringLiteral("^XA dentro de uma etiqueta"));
                return;
            }
            m_dentro = true;
            m_inicioEtiqueta = pos;
            // fechaEtiqueta leaves this list filled when it refuses a label; clearing it here
            // keeps those fields out of the next one.
            m_desenhos.clear();
            m_camposDemais = false;
            m_campo = Campo();
            m_copias = 1;
            return;
        }
        // Settings of the printer that do not change the image.
        static const QByteArrayList semEfeito{"PR", "MD", "SD", "MM", "MN", "MT", "JU", "TA", "JS"};
        // Accepted without a report, with either prefix and outside labels too.
        if (semEfeito.contains(codigo))
            return;
        if (codigo == "FX" && prefixo == '^')
            return; // a comment
        // From here on only caret commands are known; any other tilde command is reported.
        if (prefixo != '^') {
            desconhecido(nome, pos);
            return;
        }
        if (codigo == "CI") {
            const int ci = numero(param(ps, 0), -1, -1, 1000);
            // An unsupported code page is reported and the previous one stays in force.
            if (ci == 0 || ci == 13 || ci == 27 || ci == 28)
                m_ci = ci;
            else
                desconhecido(nome + QString::fromLatin1(p), pos, QStringLiteral("página de código não desenhada"));
            return;
        }
        if (foraDaEtiqueta(nome, pos))
            return;
        if (codigo == "XZ") {
            // The last field may lack its ^FS; closing it first puts it on the label. If it was
            // closed already, this does nothing.
            fechaCampo();
            fechaEtiqueta(pos);
            return;
        }
        // Any second character is taken as a font name, so this test catches the whole ^A family.
        if (codigo[0] == 'A') {
            m_campo.nomeFonte = codigo[1];
            const QList<QByteArray> f = separa(p);
            const QByteArray o = param(f, 0);
            // Only the first character counts; an empty or unknown one falls back to the ^FW
            // orientation.
            m_campo.orientacao = orientacao(o.isEmpty() ? QByteArray() : o.left(1), m_fw);
            // A 0 means "not given" here and is resolved against the other dimension or ^CF in
            // texto.
            m_campo.altura = numero(param(f, 1), 0, 0, MaximoDimensao);
            m_campo.largura = numero(param(f, 2), 0, 0, MaximoDimensao);
            m_campo.fonteDefinida = true;
            if (codigo[1] != '0' && codigo[1] != '@')
                desconhecido(nome, pos, QStringLiteral("fonte desenhada com a fonte escalável"));
            return;
        }
        if (codigo == "CF") {
            m_cfNome = letra(param(ps, 0), m_cfNome);
            m_cfAltura = numero(param(ps, 1), m_cfAltura, 1, MaximoDimensao);
            // A new height without a width resets the width to 0, which later follows the height:
            // "^CF0,40" gives 40 by 40. With both left out, the old width stays.
            m_cfLargura = numero(param(ps, 2), param(ps, 1).trimmed().isEmpty() ? m_cfLargura : 0, 0, MaximoDimensao);
            return;
        }
        if (codigo == "FW") {
            m_fw = orientacao(param(ps, 0), 'N');
            return;
        }
        if (codigo == "LH") {
            m_lhX = numero(param(ps, 0), 0, 0, MaximoDimensao);
            m_lhY = numero(param(ps, 1), 0, 0, MaximoDimensao);
            return;
        }
        if (codigo == "LL") {
            // Without a valid number this returns to 0, and the length then comes from the options
            // or the contents.
            m_ll = numero(param(ps, 0), 0, 1, MaximoDimensao);
            return;
        }
        if (codigo == "PW") {
            m_pw = numero(param(ps, 0), 0, 2, MaximoDimensao);
            return;
        }
        if (codigo == "PO") {
            m_po = letra(param(ps, 0), 'N') == 'I';
            return;
        }
        if (codigo == "PM") {
            m_pm = letra(param(ps, 0), 'N') == 'Y';
            return;
        }
        if (codigo == "JM") {
            if (letra(param(ps, 0), 'A') != 'A')
                desconhecido(nome, pos, QStringLiteral("resolução reduzida não desenhada"));
            return;
        }
        if (codigo == "LR") {
            m_lr = letra(param(ps, 0), 'N') == 'Y';
            return;
        }
        if (codigo == "LS") {
            m_ls = numero(param(ps, 0), 0, -9999, 9999);
            return;
        }
        if (codigo == "PQ") {
            // Only recorded on the label; one image is drawn whatever the count.
            m_copias = numero(param(ps, 0), 1, 1, 99999999);
            return;
        }
        if (codigo == "BY") {
            // Omitted parameters keep their current values, so a ^BY may change the height alone.
            m_byModulo = numero(param(ps, 0), m_byModulo, 1, 10);
            m_byRazao = decimal(param(ps, 1), m_byRazao, 2.0, 3.0);
            m_byAltura = numero(param(ps, 2), m_byAltura, 1, MaximoDimensao);
            return;
        }
        if (codigo == "FO" || codigo == "FT") {
            // A field with data or a type is finished even without ^FS. Otherwise the command only
            // moves the position, and an ^A given before it still applies.
            if (m_campo.temDados || m_campo.tipo != Tipo::Texto)
                fechaCampo();
            m_campo.posicionado = true;
            m_campo.ft = codigo == "FT";
            m_campo.x = numero(param(ps, 0), 0, 0, MaximoDimensao);
            m_campo.y = numero(param(ps, 1), 0, 0, MaximoDimensao);
            m_campo.posicao = pos;
            if (numero(param(ps, 2), 0, 0, 2) == 1)
                desconhecido(nome, pos, QStringLiteral("justificação à direita não desenhada"));
            return;
        }
        if (codigo == "FD" || codigo == "FV") {
            m_campo.temDados = true;
            // Several ^FD in one field are joined; the size limit applies to the joined data.
            m_campo.dados += p;
            if (m_campo.dados.size() > MaximoDadosCampo) {
                m_campo.dados.truncate(MaximoDadosCampo);
                desconhecido(nome, pos,
                             QStringLiteral("dados do campo além de %1 bytes cortados").arg(MaximoDadosCampo));
            }
            return;
        }
        if (codigo == "FS") {
            fechaCampo();
            return;
        }
        if (codigo == "FH") {
            m_campo.fh = true;
            const QByteArray t = p.trimmed();
            // Without a parameter the indicator is the underscore.
            m_campo.fhIndicador = t.isEmpty() ? '_' : t[0];
            return;
        }
        if (codigo == "FR") {
            m_campo.fr = true;
            return;
        }
        if (codigo == "FB") {
            m_campo.fb = true;
            m_campo.fbLargura = numero(param(ps, 0), 0, 0, MaximoDimensao);
            m_campo.fbLinhas = numero(param(ps, 1), 1, 1, 9999);
            m_campo.fbEspaco = numero(param(ps, 2), 0, -9999, 9999);
            m_campo.fbJustifica = letra(param(ps, 3), 'L');
            m_campo.fbRecuo = numero(param(ps, 4), 0, 0, 9999);
            return;
        }
        // Commands that give the field its type; their parameters are kept raw and read when the
        // field closes, since the data usually comes later.
        static const QHash<QByteArray, Tipo> tipos{
            {"BC", Tipo::BC}, {"BE", Tipo::BE}, {"B2", Tipo::B2}, {"BQ", Tipo::BQ}, {"BX", Tipo::BX}, {"GB", Tipo::GB},
            {"GC", Tipo::GC}, {"GD", Tipo::GD}, {"GE", Tipo::GE}, {"XG", Tipo::XG}, {"GF", Tipo::GF}};
        const auto t = tipos.constFind(codigo);
        if (t != tipos.constEnd()) {
            m_campo.tipo = *t;
            m_campo.parametros = ps;
            m_campo.comando = nome;
            m_campo.posicao = pos;
            if (*t == Tipo::GF) // the data holds commas: kept whole
                m_campo.dados = p;
            return;
        }
        desconhecido(nome, pos);
    }

    static char orientacao(const QByteArray& p, char padrao)
    {
        const char c = letra(p, padrao);
        return c == 'N' || c == 'R' || c == 'I' || c == 'B' ? c : padrao;
    }

    // Where a field of `tamanho` (in its own upright frame) stands: its corner at
    // ^FO, or its anchor (`ancoraY` down its left side) at ^FT.
    QTransform posicao(const Campo& c, QSizeF tamanho, double ancoraY) const
    {
        // Field coordinates are relative to the ^LH home; a positive ^LS moves everything to the
        // left.
        const double x = c.x + m_lhX - m_ls, y = c.y + m_lhY;
        const double w = tamanho.width(), h = tamanho.height();
        QTransform t;
        const int angulo = c.orientacao == 'R' ? 90 : c.orientacao == 'I' ? 180 : c.orientacao == 'B' ? 270 : 0;
        // A point passes through these steps last to first: the anchor is brought to the origin,
        // the frame turns around it, then it lands on (x, y). The anchor therefore stays put in
        // all four orientations.
        if (c.ft) {
            t.translate(x, y);
            t.rotate(angulo);
            t.translate(0, -ancoraY);
            return t;
        }
        // ^FO names the top left corner of the box after turning, so each case shifts back what
        // the rotation moves past the origin. A box 100 by 20 turned by 'R' would span x from -20
        // to 0; adding its height, 20, puts the left edge on x.
        switch (c.orientacao) {
        case 'R':
            t.translate(x + h, y);
            break;
        case 'I':
            t.translate(x + w, y + h);
            break;
        case 'B':
            t.translate(x, y + w);
            break;
        default:
            t.translate(x, y);
        }
        t.rotate(angulo);
        return t;
    }

    void fechaCampo()
    {
        // The current field is reset before anything can return, so a field that is dropped leaves
        // nothing behind for the next one.
        Campo c = std::move(m_campo);
        m_campo = Campo();
        // Happens when ^FS or ^XZ follows a field that is already closed.
        if (!c.posicionado && !c.temDados && c.tipo == Tipo::Texto)
            return;
        if (!c.fonteDefinida)
            c.orientacao = orientacao(QByteArray(), m_fw);
        QByteArray bruto = c.dados;
        // Escapes are resolved on bytes, before decoding, and the barcodes receive these same
        // bytes.
        if (c.fh)
            bruto = aplicaFh(bruto, c.fhIndicador);
        Desenho d;
        d.reverso = c.fr || m_lr;
        d.campo.dados = decodifica(bruto, m_ci);
        // Barcodes take the orientation from their own first parameter, with ^FW as the default;
        // boxes, circles and stored graphics stay upright.
        if (c.tipo != Tipo::Texto && c.tipo < Tipo::GB)
            c.orientacao = orientacao(param(c.parametros, 0), m_fw);
        else if (c.tipo >= Tipo::GB)
            c.orientacao = 'N';
        switch (c.tipo) {
        case Tipo::Texto:
            // A position without data prints nothing and is not an error.
            if (!c.temDados)
                return;
            texto(c, d);
            break;
        case Tipo::GB:
        case Tipo::GC:
        case Tipo::GD:
        case Tipo::GE:
            grafismo(c, d);
            break;
        case Tipo::XG:
        case Tipo::GF:
            if (!grafico(c, d))
                return;
            break;
        default:
            if (!c.temDados)
                return;
            if (!codigo(c, bruto, d))
                return;
            break;
        }
        if (m_desenhos.size() < MaximoCampos)
            m_desenhos << std::move(d);
        else if (m_desenhos.size() == MaximoCampos && !m_camposDemais) {
            m_camposDemais = true;
            desconhecido(c.comando.isEmpty() ? QStringLiteral("^FS") : c.comando, c.posicao,
                         QStringLiteral("campos demais: o resto da etiqueta não é desenhado"));
        }
    }

    void texto(const Campo& c, Desenho& d)
    {
        int h = c.fonteDefinida ? c.altura : m_cfAltura;
        int w = c.fonteDefinida ? c.largura : m_cfLargura;
        // Neither dimension given, as in "^A0N", means the ^CF size. With just one given, the
        // other copies it below, so "^A0N,30" is drawn 30 by 30.
        if (h == 0 && w == 0) {
            h = m_cfAltura;
            w = m_cfLargura;
        }
        if (h == 0)
            h = w;
        if (w == 0)
            w = h;
        h = std::max(1, h);
        if (!c.fonteDefinida && m_cfNome != '0' && m_cfNome != '@')
            desconhecido(QStringLiteral("^CF"), c.posicao,
                         QStringLiteral("fonte padrão %1 desenhada com a fonte escalável").arg(QLatin1Char(m_cfNome)));
        const Fonte f = fonte(h, w);
        const QString t = d.campo.dados;
        d.campo.tipo = CampoDesenhado::Texto;
        d.campo.alturaFonte = h;
        if (!c.fb) {
            const double largura = larguraTexto(f, t);
            d.tamanho = QSizeF(largura, h);
            d.posicao = posicao(c, d.tamanho, f.linhaBase);
            // The painter is stretched only horizontally, so the baseline offset needs no
            // correction.
            d.desenhar = [f, t](QPainter& p) {
                p.setFont(f.fonte);
                p.scale(f.escalaX, 1);
                p.drawText(QPointF(0, f.linhaBase), t);
            };
            return;
        }
        // A block: lines broken at spaces (and at "\&") inside its width; lines past
        // the last are printed over it, as the printer does.
        QStringList linhas;
        const int largura = c.fbLargura > 0 ? c.fbLargura : std::max(1, int(larguraTexto(f, t)));
        const QStringList paragrafos = t.split(QStringLiteral("\\&"));
        for (const QString& par : paragrafos) {
            // Bounds the work for data with a huge number of breaks or words.
            if (linhas.size() > 10000)
                break;
            QString linha;
            const QStringList palavras = par.split(QLatin1Char(' '));
            for (const QString& palavra : palavras) {
                // Greedy filling: a word joins the line if the result still fits. A word wider
                // than the block stands on a line of its own and is not split.
                const QString tentativa = linha.isEmpty() ? palavra : linha + QLatin1Char(' ') + palavra;
                // The indent narrows every line after the first, matching the shift applied when
                // painting.
                const int recuo = linhas.isEmpty() ? 0 : c.fbRecuo;
                if (!linha.isEmpty() && larguraTexto(f, tentativa) + recuo > largura) {
                    linhas << linha;
                    linha = palavra;
                } else {
                    linha = tentativa;
                }
                if (linhas.size() > 10000)
                    break;
            }
            // Also runs for an empty paragraph, so two "\&" in a row leave a blank line.
            linhas << linha;
        }
        const int passo = h + c.fbEspaco;
        const int n = c.fbLinhas;
        // The gap is counted between lines, not after the last: 3 lines of 30 dots with a gap of 5
        // are 3 * 35 - 5 = 100 high. A negative gap can bring this down, hence the minimum.
        d.tamanho = QSizeF(largura, std::max(1, n * passo - c.fbEspaco));
        // The anchor is the baseline of the last permitted line. In the same example it is 100 -
        // (30 - 24) = 94, which equals 2 * 35 + 24.
        d.posicao = posicao(c, d.tamanho, double(d.tamanho.height()) - (h - f.linhaBase));
        const char justifica = c.fbJustifica;
        if (justifica != 'L' && justifica != 'C' && justifica != 'R')
            desconhecido(QStringLiteral("^FB"), c.posicao,
                         QStringLiteral("justificação %1 desenhada à esquerda").arg(QLatin1Char(justifica)));
        const int recuo = c.fbRecuo;
        d.desenhar = [f, linhas, passo, n, largura, justifica, recuo](QPainter& p) {
            p.setFont(f.fonte);
            for (qsizetype i = 0; i < linhas.size(); ++i) {
                const double lw = larguraTexto(f, linhas[i]);
                // The indent holds for left alignment; centring and right alignment replace it.
                double x = i > 0 ? recuo : 0;
                if (justifica == 'C')
                    x = (largura - lw) / 2;
                else if (justifica == 'R')
                    x = largura - lw;
                // Surplus lines all get the position of the last one: with two lines allowed, the
                // third is drawn over the second.
                const double y = double(std::min<qsizetype>(i, n - 1)) * passo + f.linhaBase;
                // Each line moves and stretches the painter, so the state is restored before the
                // next one.
                p.save();
                p.translate(x, y);
                p.scale(f.escalaX, 1);
                p.drawText(QPointF(0, 0), linhas[i]);
                p.restore();
            }
        };
    }

    void grafismo(const Campo& c, Desenho& d)
    {
        const QList<QByteArray>& ps = c.parametros;
        // The colour is the third parameter of a circle and the fourth of the other shapes.
        const bool branco = letra(param(ps, c.tipo == Tipo::GC ? 2 : 3), 'B') == 'W';
        const QColor cor = branco ? Qt::white : Qt::black;
        if (c.tipo == Tipo::GC) {
            const int t = numero(param(ps, 1), 1, 1, 4095);
            // A circle is at least as wide as its line is thick.
            const int diametro = std::max(numero(param(ps, 0), 3, 3, 4095), t);
            d.campo.tipo = CampoDesenhado::Circulo;
            d.tamanho = QSizeF(diametro, diametro);
            d.posicao = posicao(c, d.tamanho, diametro);
            d.desenhar = [diametro, t, cor](QPainter& p) {
                QPainterPath caminho;
                caminho.addEllipse(QRectF(0, 0, diametro, diametro));
                // The path's default odd-even rule turns the inner circle into a hole: diameter 50
                // and thickness 5 leave a hole of 40. Once the line meets itself there is no hole
                // and the disc is solid.
                if (2 * t < diametro)
                    caminho.addEllipse(QRectF(t, t, diametro - 2 * t, diametro - 2 * t));
                p.fillPath(caminho, cor);
            };
            return;
        }
        // Read first, because it is both the default and the minimum for the sides. "^GB200,0,3"
        // thus becomes a bar 200 by 3, the usual way to draw a line.
        const int t = numero(param(ps, 2), 1, 1, MaximoDimensao);
        const int w = std::max(numero(param(ps, 0), t, 1, MaximoDimensao), t);
        const int h = std::max(numero(param(ps, 1), t, 1, MaximoDimensao), t);
        d.tamanho = QSizeF(w, h);
        d.posicao = posicao(c, d.tamanho, h);
        if (c.tipo == Tipo::GB) {
            const int arredonda = numero(param(ps, 4), 0, 0, 8);
            d.campo.tipo = CampoDesenhado::Caixa;
            d.desenhar = [w, h, t, arredonda, cor](QPainter& p) {
                // Rounding 8 makes the radius half the shorter side: a box 200 by 100 gets 50.
                const double raio = arredonda * std::min(w, h) / 16.0;
                QPainterPath caminho;
                caminho.setFillRule(Qt::OddEvenFill);
                caminho.addRoundedRect(QRectF(0, 0, w, h), raio, raio);
                // The hole's corners are reduced by the thickness, so the border keeps an even
                // width around the curve.
                if (2 * t < w && 2 * t < h)
                    caminho.addRoundedRect(QRectF(t, t, w - 2 * t, h - 2 * t), std::max(0.0, raio - t),
                                           std::max(0.0, raio - t));
                // Square corners are painted without smoothing, so that thin lines keep full black
                // dots instead of grey edges.
                if (arredonda == 0) {
                    p.save();
                    p.setRenderHint(QPainter::Antialiasing, false);
                    p.fillPath(caminho, cor);
                    p.restore();
                } else {
                    p.fillPath(caminho, cor);
                }
            };
        } else if (c.tipo == Tipo::GE) {
            d.campo.tipo = CampoDesenhado::Elipse;
            d.desenhar = [w, h, t, cor](QPainter& p) {
                QPainterPath caminho;
                caminho.setFillRule(Qt::OddEvenFill);
                caminho.addEllipse(QRectF(0, 0, w, h));
                if (2 * t < w && 2 * t < h)
                    caminho.addEllipse(QRectF(t, t, w - 2 * t, h - 2 * t));
                p.fillPath(caminho, cor);
            };
        } else {
            // The line is a parallelogram, `t` dots wide measured horizontally. The sides are at
            // least `t`, so w - t cannot go negative.
            const bool esquerda = letra(param(ps, 4), 'R') == 'L';
            d.campo.tipo = CampoDesenhado::Diagonal;
            d.desenhar = [w, h, t, cor, esquerda](QPainter& p) {
                QPainterPath caminho;
                if (esquerda) { // from the top left down to the bottom right
                    caminho.moveTo(0, 0);
                    caminho.lineTo(t, 0);
                    caminho.lineTo(w, h);
                    caminho.lineTo(w - t, h);
                } else { // from the bottom left up to the top right
                    caminho.moveTo(0, h);
                    caminho.lineTo(w - t, 0);
                    caminho.lineTo(w, 0);
                    caminho.lineTo(t, h);
                }
                caminho.closeSubpath();
                p.fillPath(caminho, cor);
            };
        }
    }

    // Returns false when the field is to be dropped. A graphic that is merely absent still returns
    // true, because a placeholder is drawn for it.
    bool grafico(const Campo& c, Desenho& d)
    {
        QImage g;
        int mx = 1, my = 1;
        QString nome;
        if (c.tipo == Tipo::GF) {
            // ^GFa,b,c,d,data: ASCII hexadecimal only
            const QList<QByteArray> ps = separa(c.dados);
            if (letra(param(ps, 0), 'A') != 'A') {
                desconhecido(c.comando, c.posicao, QStringLiteral("formato de gráfico não desenhado"));
                return false;
            }
            // Finds the fourth comma, after which the data may hold commas of its own. The third
            // and fourth parameters are the total bytes and the bytes per row.
            qsizetype v = -1;
            for (int k = 0; k < 4; ++k) {
                v = c.dados.indexOf(',', v + 1);
                if (v < 0)
                    break;
            }
            QString erro;
            // With fewer than four commas `v` is -1 and the graphic stays null with an empty
            // `erro`, which is then reported as incomplete parameters.
            if (v > 0)
                g = graficoDeDados(c.dados.mid(v + 1), numero(param(ps, 2), 0, 0, 1 << 30),
                                   numero(param(ps, 3), 0, 0, 1 << 30), erro);
            if (g.isNull()) {
                desconhecido(c.comando, c.posicao, erro.isEmpty() ? QStringLiteral("parâmetros incompletos") : erro);
                return false;
            }
            nome = QStringLiteral("^GF");
        } else {
            const QList<QByteArray>& ps = c.parametros;
            nome = nomeGrafico(param(ps, 0));
            mx = numero(param(ps, 1), 1, 1, 10);
            my = numero(param(ps, 2), 1, 1, 10);
            // Looks in the caller's graphics and in those loaded by ~DG so far; one loaded later
            // in the text is not found.
            g = m_r.graficos.value(nome);
        }
        d.campo.dados = nome;
        // The placeholder's side is half of m_dpi, so 101 dots at 203, multiplied by the
        // magnification asked for.
        if (g.isNull()) {
            // Where the graphic would stand: a marked box of an inch.
            const int lado = m_dpi / 2;
            d.campo.tipo = CampoDesenhado::GraficoAusente;
            d.tamanho = QSizeF(lado * mx, lado * my);
            d.posicao = posicao(c, d.tamanho, d.tamanho.height());
            const QSizeF tam = d.tamanho;
            d.desenhar = [tam, nome](QPainter& p) {
                p.setPen(QPen(Qt::black, 2, Qt::DashLine));
                p.setBrush(Qt::NoBrush);
                p.drawRect(QRectF(QPointF(1, 1), tam - QSizeF(2, 2)));
                p.drawLine(QPointF(0, 0), QPointF(tam.width(), tam.height()));
                p.drawLine(QPointF(tam.width(), 0), QPointF(0, tam.height()));
                QFont f(familiaFonte());
                f.setPixelSize(std::max(8, int(tam.height() / 8)));
                p.setFont(f);
                p.drawText(QRectF(QPointF(0, 0), tam), Qt::AlignCenter | Qt::TextWrapAnywhere, nome);
            };
            desconhecido(c.comando, c.posicao, QStringLiteral("gráfico %1 não carregado").arg(nome));
            return true;
        }
        d.campo.tipo = CampoDesenhado::Grafico;
        d.tamanho = QSizeF(g.width() * mx, g.height() * my);
        d.posicao = posicao(c, d.tamanho, d.tamanho.height());
        const QSizeF tam = d.tamanho;
        // White dots leave the label as it stands: only the black ones print.
        QImage preto = g.convertToFormat(QImage::Format_Mono);
        // White becomes transparent, so overlapping fields show through, and a reversed graphic
        // inverts only its black dots.
        preto.setColorTable({qRgba(0, 0, 0, 0), qRgb(0, 0, 0)});
        d.desenhar = [preto, tam](QPainter& p) {
            p.save();
            // Magnified dots must stay sharp squares; smoothing would blur their edges to grey.
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            p.drawImage(QRectF(QPointF(0, 0), tam), preto);
            p.restore();
        };
        return true;
    }

    // Encodes the field's bytes and prepares its bars or matrix. On false the failure has been
    // reported and nothing is added to the label.
    bool codigo(const Campo& c, const QByteArray& bruto, Desenho& d)
    {
        const QList<QByteArray>& ps = c.parametros;
        const Campo& campo = c;
        const int modulo = m_byModulo;
        d.campo.tipo = CampoDesenhado::Codigo;
        d.campo.simbologia = c.comando.mid(1);
        // Returns false itself, so a caller can report and leave in one statement.
        auto falha = [&](const QString& erro) {
            desconhecido(c.comando, c.posicao, QStringLiteral("código não gerado: ") + erro);
            return false;
        };
        if (c.tipo == Tipo::BQ || c.tipo == Tipo::BX) {
            Simbolo s;
            int tamModulo = 1;
            if (c.tipo == Tipo::BQ) {
                const int modelo = numero(param(ps, 1), 2, 1, 2);
                if (modelo != 2)
                    return falha(QStringLiteral("QR modelo 1"));
                // The default magnification follows the resolution: 2 dots at 203, 3 at 300 and 6
                // at 600.
                tamModulo = numero(param(ps, 2), m_dpi >= 600 ? 6 : m_dpi >= 300 ? 3 : 2, 1, 10);
                // The data: error correction and input mode, a comma, the text.
                QByteArray dados = bruto;
                int nivel = 3; // Q
                const qsizetype virgula = dados.indexOf(',');
                // The header is recognised only if a comma stands within the first four bytes;
                // otherwise all data is text at level Q. "HM,B0005HELLO" has level H and manual
                // input, and "B0005" says that five bytes follow, leaving "HELLO".
                if (virgula >= 0 && virgula <= 3) {
                    const QByteArray cab = dados.left(virgula).toUpper();
                    dados = dados.mid(virgula + 1);
                    if (!cab.isEmpty()) {
                        const char n = cab[0];
                        nivel = n == 'L' ? 1 : n == 'M' ? 2 : n == 'H' ? 4 : 3;
                    }
                    if (cab.size() >= 2 && cab[1] == 'M' && !dados.isEmpty()) {
                        // manual input: a mode character, for bytes ("B") a count of four digits
                        const char modo = char(std::toupper(static_cast<unsigned char>(dados[0])));
                        dados = dados.mid(1);
                        if (modo == 'B') {
                            // If the count is not a number, all the remaining data is taken.
                            const int n = numero(dados.left(4), int(dados.size()), 0, 9999);
                            dados = dados.mid(4).left(n);
                        }
                    }
                }
                // Reports the text alone, without the header that the symbol does not contain.
                d.campo.dados = decodifica(dados, m_ci);
                s = zint(BARCODE_QRCODE, dados, [nivel](zint_symbol* z) { z->option_1 = nivel; });
            } else {
                const int qualidade = numero(param(ps, 2), 0, 0, 200);
                // An empty quality is accepted and drawn as ECC 200; any other value is refused,
                // since the printer would draw a different symbol.
                if (qualidade != 200 && !param(ps, 2).trimmed().isEmpty())
                    return falha(QStringLiteral("Data Matrix ECC %1").arg(qualidade));
                tamModulo = numero(param(ps, 1), modulo, 1, 400);
                const bool retangular = numero(param(ps, 7), 1, 1, 2) == 2;
                // DM_SQUARE keeps the library from choosing a rectangular symbol, which it may do
                // when the field asks for one.
                s = zint(BARCODE_DATAMATRIX, bruto,
                         [retangular](zint_symbol* z) { z->option_3 = retangular ? 0 : DM_SQUARE; });
            }
            if (!s.erro.isEmpty())
                return falha(s.erro);
            const int lado = tamModulo;
            d.tamanho = QSizeF(s.largura * lado, s.linhas * lado);
            d.posicao = posicao(campo, d.tamanho, d.tamanho.height());
            // Shared because std::function requires a copyable closure; copies then point to the
            // same modules instead of duplicating the matrix.
            auto mods = std::make_shared<Simbolo>(std::move(s));
            d.desenhar = [mods, lado](QPainter& p) {
                p.setRenderHint(QPainter::Antialiasing, false);
                for (int y = 0; y < mods->linhas; ++y)
                    for (int x = 0; x < mods->largura; ++x)
                        if (mods->modulos[size_t(y)][size_t(x)])
                            p.fillRect(QRect(x * lado, y * lado, lado, lado), Qt::black);
            };
            return true;
        }
        // Linear symbols: bars, the height, and the interpretation line.
        const int altura = numero(param(ps, 1), m_byAltura, 1, MaximoDimensao);
        const bool linha = letra(param(ps, 2), 'Y') == 'Y';
        const bool acima = letra(param(ps, 3), 'N') == 'Y';
        Barras barras;
        QString interpretacao;
        if (c.tipo == Tipo::BC) {
            const char modo = letra(param(ps, 5), 'N');
            // Refused instead of drawn without the digit, which would give bars unlike the
            // printer's.
            if (modo == 'N' && letra(param(ps, 4), 'N') == 'Y')
                return falha(QStringLiteral("dígito de verificação UCC no modo N"));
            // Modes other than A, D and U are handled as N.
            const Code128 k = modo == 'A'   ? Code128Automatico(bruto)
                              : modo == 'D' ? Code128Gs1(bruto)
                              : modo == 'U' ? Code128Ucc(bruto)
                                            : Code128Manual(bruto);
            if (!k.erro.isEmpty())
                return falha(k.erro);
            std::vector<bool> m(k.modulos.begin(), k.modulos.end());
            barras = barrasDeModulos(m, modulo);
            interpretacao = k.texto;
            // Replaces the raw field data, so invocation codes do not appear in what the caller
            // sees.
            d.campo.dados = k.texto;
        } else if (c.tipo == Tipo::BE) {
            QByteArray digitos;
            for (char ch : bruto)
                if (ch >= '0' && ch <= '9')
                    digitos += ch;
            // Exactly 12 digits go in and the library adds the 13th as check digit. "7891" is
            // padded to "000000007891"; longer data loses its tail.
            digitos = digitos.left(12).rightJustified(12, '0');
            const Simbolo s = zint(BARCODE_EANX, digitos, {});
            // The row count is tested too, because taking the last row of an empty symbol would be
            // undefined.
            if (!s.erro.isEmpty() || s.linhas < 1)
                return falha(s.erro);
            barras = barrasDeModulos(s.modulos.back(), modulo);
            interpretacao = s.texto;
            d.campo.dados = s.texto;
        } else {
            QByteArray digitos;
            for (char ch : bruto)
                if (ch >= '0' && ch <= '9')
                    digitos += ch;
            if (digitos.isEmpty() || digitos.size() > 80)
                return falha(QStringLiteral("dados inválidos para 2 de 5 intercalado"));
            const bool verificador = letra(param(ps, 4), 'N') == 'Y';
            if (verificador) {
                int soma = 0;
                // Modulo-10 check digit, weights 3 and 1 from the right: "123" gives 9 + 2 + 3 =
                // 14, so 6 is added.
                for (qsizetype i = 0; i < digitos.size(); ++i)
                    soma += (digitos[digitos.size() - 1 - i] - '0') * (i % 2 == 0 ? 3 : 1);
                digitos += char('0' + (10 - soma % 10) % 10);
            }
            // The symbology encodes digits in pairs, so an odd count gets a leading zero. This
            // comes after the check digit, which is part of the count.
            if (digitos.size() % 2)
                digitos.prepend('0');
            const Simbolo s = zint(BARCODE_C25INTER, digitos, {});
            if (!s.erro.isEmpty() || s.linhas < 1)
                return falha(s.erro);
            // Narrow elements one module, wide ones `razao` modules wide.
            const std::vector<bool>& m = s.modulos.back();
            // The ratio of ^BY is rounded to whole dots: 2.5 with a module of 3 makes wide
            // elements 8 dots.
            const int larga = int(std::lround(m_byRazao * modulo));
            int x = 0;
            // The library draws with its own fixed ratio, so only narrow or wide is taken from
            // each run and the widths are laid out anew. Spaces advance `x` as well, which is why
            // barrasDeModulos does not serve here.
            for (size_t i = 0; i < m.size();) {
                size_t f = i;
                while (f < m.size() && m[f] == m[i])
                    ++f;
                const int w = (f - i) >= 2 ? larga : modulo;
                if (m[i])
                    barras << qMakePair(x, w);
                x += w;
                i = f;
            }
            interpretacao = QString::fromLatin1(digitos);
            d.campo.dados = interpretacao;
        }
        const int larguraTotal = larguraBarras(barras);
        // With a module of 2 the text is 18 dots high and the gap 4, so bars of 100 dots make a
        // field 122 high.
        const int alturaTexto = linha ? std::max(10, 9 * modulo) : 0;
        const int folga = linha ? std::max(2, modulo * 2) : 0;
        const int topoBarras = linha && acima ? alturaTexto + folga : 0;
        d.tamanho = QSizeF(std::max(1, larguraTotal), altura + alturaTexto + folga);
        // The anchor is the foot of the bars and not of the text, so ^FT places the bars at the
        // same height with or without the interpretation line.
        d.posicao = posicao(campo, d.tamanho, topoBarras + altura);
        const Fonte f = fonte(alturaTexto, 0);
        d.desenhar = [barras, altura, topoBarras, linha, acima, interpretacao, f, larguraTotal, folga](QPainter& p) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing, false);
            for (const auto& b : barras)
                p.fillRect(QRect(b.first, topoBarras, b.second, altura), Qt::black);
            p.restore();
            if (!linha)
                return;
            QFont fl = f.fonte;
            fl.setBold(false);
            p.setFont(fl);
            // Measured with the lighter font actually drawn; larguraTexto would use the bold one
            // and centre wrongly.
            const double lw = QFontMetricsF(fl).horizontalAdvance(interpretacao);
            const double y = acima ? f.linhaBase : topoBarras + altura + folga + f.linhaBase;
            p.drawText(QPointF((larguraTotal - lw) / 2, y), interpretacao);
        };
        return true;
    }

    // Works out the label's size, checks the limits and paints the gathered fields. Each refusal
    // is reported and leaves the result without that label.
    void fechaEtiqueta(qsizetype pos)
    {
        // Done before any return, so a refused label is closed all the same and the next ^XA is
        // accepted.
        m_dentro = false;
        if (m_r.etiquetas.size() >= MaximoEtiquetas) {
            desconhecido(QStringLiteral("^XA"), m_inicioEtiqueta, QStringLiteral("etiquetas demais: não desenhada"));
            return;
        }
        // Precedence is ^PW, then the caller's default, then four inches, which is 812 dots at
        // 203.
        const int largura = m_pw > 0                     ? m_pw
                            : m_opcoes.larguraPadrao > 0 ? std::min(m_opcoes.larguraPadrao, MaximoDimensao)
                                                         : 4 * m_dpi;
        int comprimento = m_ll > 0 ? m_ll : std::min(m_opcoes.comprimentoPadrao, MaximoDimensao);
        QList<CampoDesenhado> campos;
        QRectF ocupado;
        // Areas are needed before painting: their union can set the length, and a reversed field
        // uses its own to size its layer.
        for (Desenho& d : m_desenhos) {
            // (bounded far outside any label, so that the box stays a box in whole dots)
            const QRectF area = d.posicao.mapRect(QRectF(QPointF(0, 0), d.tamanho)) & QRectF(-1e6, -1e6, 3e6, 3e6);
            // Rounds outwards to whole dots, so that partly covered dots belong to the area.
            d.campo.area = area.toAlignedRect();
            ocupado |= area;
        }
        // Without a given length, the label ends a tenth of an inch below the lowest field and is
        // at least one inch long. At 203 dots per inch, a bottom at 500.2 gives 501 + 20 = 521.
        if (comprimento <= 0)
            comprimento = std::clamp(int(std::ceil(ocupado.bottom())) + m_dpi / 10, m_dpi, MaximoDimensao);
        // Multiplied in 64 bits, so the product cannot overflow before it is compared.
        const qint64 pixels = qint64(largura) * comprimento;
        if (pixels > MaximoPixelsEtiqueta || m_pixels + pixels > MaximoPixelsTexto) {
            desconhecido(QStringLiteral("^XZ"), pos, QStringLiteral("etiqueta grande demais: não desenhada"));
            return;
        }
        if (!QGuiApplication::instance()) {
            desconhecido(QStringLiteral("^XZ"), pos, QStringLiteral("sem aplicação gráfica: não desenhada"));
            return;
        }
        m_pixels += pixels;
        Etiqueta e;
        e.copias = m_copias;
        e.imagem = QImage(largura, comprimento, QImage::Format_RGB32);
        e.imagem.fill(Qt::white);
        {
            // The scope ends the painter before the image is rotated or mirrored, as an image
            // should not be replaced while being painted on.
            QPainter p(&e.imagem);
            // Painted in the order the fields closed, so later ones cover earlier ones.
            for (const Desenho& d : std::as_const(m_desenhos)) {
                p.save();
                p.setTransform(d.posicao);
                p.setRenderHint(QPainter::Antialiasing, !d.reverso);
                p.setRenderHint(QPainter::TextAntialiasing, !d.reverso);
                if (d.reverso) {
                    // A reversed field turns black to white and white to black where it prints.
                    const QRect area = d.campo.area.intersected(e.imagem.rect());
                    if (!area.isEmpty()) {
                        // The field is drawn alone on a transparent layer; what it covers there
                        // decides which dots of the label are inverted, whether it paints in black
                        // or in white.
                        QImage camada(area.size(), QImage::Format_ARGB32_Premultiplied);
                        camada.fill(Qt::transparent);
                        {
                            QPainter q(&camada);
                            q.translate(-area.topLeft());
                            // Combined with the shift above instead of replacing it: a point goes
                            // to its place on the label first and is then moved so that the area's
                            // corner is (0, 0).
                            q.setTransform(d.posicao, true);
                            d.desenhar(q);
                        }
                        for (int y = 0; y < area.height(); ++y) {
                            const auto* c = reinterpret_cast<const QRgb*>(camada.constScanLine(y));
                            auto* l = reinterpret_cast<QRgb*>(e.imagem.scanLine(area.top() + y)) + area.left();
                            for (int x = 0; x < area.width(); ++x)
                                if (qAlpha(c[x]) >= 128)
                                    l[x] ^= 0x00FFFFFFu;
                        }
                    }
                } else {
                    d.desenhar(p);
                }
                p.restore();
                campos << d.campo;
            }
        }
        // Turning the finished image moves all fields together, so none of the placement code has
        // to know of ^PO or ^PM.
        if (m_po)
            e.imagem = e.imagem.transformed(QTransform().rotate(180));
        if (m_pm)
            e.imagem = e.imagem.mirrored(true, false);
        e.campos = std::move(campos);
        m_r.etiquetas << std::move(e);
        m_desenhos.clear();
    }

    Opcoes m_opcoes;
    Resultado m_r;
    QByteArray m_t;
    QList<qsizetype> m_pos;
    int m_dpi = 203;
    bool m_dentro = false;
    // Original offset of the open label's ^XA, for reports made after it was read.
    qsizetype m_inicioEtiqueta = 0;
    QList<Desenho> m_desenhos;
    bool m_camposDemais = false;
    Campo m_campo;
    // Grows over all labels of the text and is not reset at ^XA.
    qint64 m_pixels = 0;
    // Printer state that lasts from label to label.
    int m_ci = 0;
    // For m_ll and m_pw, 0 means that no ^LL or ^PW is in force.
    int m_lhX = 0, m_lhY = 0, m_ll = 0, m_pw = 0, m_ls = 0;
    bool m_po = false, m_lr = false, m_pm = false;
    char m_fw = 'N';
    char m_cfNome = 'A';
    int m_cfAltura = 9, m_cfLargura = 5;
    int m_byModulo = 2;
    double m_byRazao = 3.0;
    int m_byAltura = 10;
    // Unlike the settings above, this goes back to 1 at each ^XA.
    int m_copias = 1;
};

} // namespace

// Each call starts with fresh printer settings; only graphics can be carried over, by passing the
// returned ones in the next call's options.
Resultado Renderizar(const QByteArray& texto, const Opcoes& opcoes)
{
    return Renderizador(texto, opcoes).executar();
}

// Runs a full rendering with default options and keeps just the graphics, so labels in the text
// are drawn and thrown away.
Graficos LerGraficos(const QByteArray& texto)
{
    Opcoes o;
    return Renderizar(texto, o).graficos;
}

// Takes the codes 1, 2 and 3 for 203, 300 and 600, or a plain number from 72 to 2400, so "300"
// also gives 300. Anything else gives 0, which Renderizador reads as "not given".
int DpiDaResolucao(const QString& resolucao)
{
    const QString r = resolucao.trimmed();
    if (r == QLatin1String("1"))
        return 203;
    if (r == QLatin1String("2"))
        return 300;
    if (r == QLatin1String("3"))
        return 600;
    bool ok = false;
    const int n = r.toInt(&ok);
    return ok && n >= 72 && n <= 2400 ? n : 0;
}

} // namespace tavro::render
