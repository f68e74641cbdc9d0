/*
 * Turns the bytes sent by a weighing scale into weights in whole grams and decides when a weight
 * is stable. Acumulador gathers the bytes, UltimoQuadro cuts out the last complete frame, LeQuadro
 * decodes it by brand into a Leitura, and Estabilizador counts equal readings; TBalanca joins
 * these steps and keeps the latest result. An unreadable frame is reported as a Falha inside the
 * Leitura. FormataQuadro builds frames in the same layouts, and LeArquivoPeso and
 * FormataArquivoPeso handle a weight held as one line of text. A configured character of '\0'
 * means there is none.
 */
#include "Balanca.h"

#include "U_RotinaBalanca.h"

namespace tavro::balanca {

namespace {

// Codes outside 1 to 255 become '\0', which the rest of the code tests as "not configured".
char caractere(int codigo)
{
    return codigo >= 1 && codigo <= 255 ? char(codigo) : '\0';
}
char primeiroCaractere(const QString& s)
{
    return s.isEmpty() ? '\0' : s.toLatin1().at(0);
}
bool digito(char c)
{
    return c >= '0' && c <= '9';
}
bool branco(char c)
{
    return c == ' ' || c == '\t';
}

// Drops CR and LF wherever they stand, so configured positions count the characters left after
// this step.
QByteArray semQuebras(QByteArrayView t)
{
    QByteArray r;
    r.reserve(t.size());
    for (char c : t)
        if (c != '\r' && c != '\n')
            r.append(c);
    return r;
}

// The frame without its start and end characters, line breaks removed.
QByteArray conteudo(QByteArrayView q, char inicio, char fim)
{
    if (!q.isEmpty() && inicio && q.front() == inicio)
        q = q.sliced(1);
    if (!q.isEmpty() && fim && q.back() == fim)
        q.chop(1);
    return semQuebras(q);
}

// Removes only the first occurrence. In a weight field this drops one decimal separator, "012.34"
// becoming "01234", while a second one stays and makes the number unreadable.
QByteArray removePrimeiro(QByteArray t, char c)
{
    const qsizetype i = t.indexOf(c);
    if (i >= 0)
        t.remove(i, 1);
    return t;
}

Leitura falhou(Falha f)
{
    Leitura l;
    l.falha = f;
    return l;
}

// Turns a parsed number into a reading and keeps the two reasons for refusal apart: too large, or
// not a number.
Leitura numeroLido(const Numero& n, bool marcaEstavel)
{
    if (!n.ok)
        return falhou(n.foraDaFaixa ? Falha::ForaDaFaixa : Falha::Ilegivel);
    Leitura l;
    l.temPeso = true;
    l.gramas = n.gramas;
    l.marcaEstavel = marcaEstavel;
    l.falha = Falha::Nenhuma;
    return l;
}

// Without parametrisation the brand routines assume two decimals; a configured count is held
// within 0 to 9.
int decimaisMarca(const ConfiguracaoBalanca& c)
{
    return c.parametrizado ? qBound(0, c.casasDecimais, 9) : 2;
}

// Digits of `gramas` with `decimais` implied decimals, right-aligned in `tamanho`
// characters filled with zeros (only the rightmost digits when they do not fit).
QByteArray digitos(qint64 gramas, int decimais, int tamanho)
{
    // The sign is dropped by unsigned arithmetic, because negating the lowest qint64 directly
    // would overflow.
    quint64 v = gramas < 0 ? 0 - quint64(gramas) : quint64(gramas);
    QByteArray zeros;
    if (decimais >= 3) {
        zeros = QByteArray(decimais - 3, '0');
    } else {
        quint64 d = 1;
        for (int i = qMax(decimais, 0); i < 3; ++i)
            d *= 10;
        // Rounds half up to the decimals that remain: 12345 g with two decimals gives (12345 + 5)
        // / 10 = 1235, written "001235" in six characters.
        v = (v + d / 2) / d;
    }
    QByteArray s = QByteArray::number(v) + zeros;
    if (s.size() < tamanho)
        s.prepend(QByteArray(tamanho - s.size(), '0'));
    return s.right(qMax(tamanho, 0));
}

// Writes at a position counted from 1, filling any gap before it with spaces and overwriting what
// is already there. Later calls therefore win over earlier ones; a position below 1 writes
// nothing.
void coloca(QByteArray& t, int posicao, QByteArrayView texto)
{
    if (posicao < 1)
        return;
    const qsizetype fim = posicao - 1 + texto.size();
    if (t.size() < fim)
        t.append(QByteArray(fim - t.size(), ' '));
    for (qsizetype i = 0; i < texto.size(); ++i)
        t[posicao - 1 + i] = texto[i];
}

// Picks a character sure to differ from the one to avoid, so an unstable frame cannot carry the
// stable mark by accident.
char outroQue(char evitar, char preferido)
{
    if (preferido && preferido != evitar)
        return preferido;
    return evitar == '?' ? '!' : '?';
}

// Generic routine.
enum class Corte { Fixo, Delimitado, SoInicio, Linhas };

// The order of the tests is the priority: a network scale with a start character uses fixed length
// even if an end character is configured too. With neither character, frames are lines.
Corte corteGenerico(const ConfiguracaoBalanca& c)
{
    if (c.rede && c.caracterInicio)
        return Corte::Fixo;
    if (c.caracterFim)
        return Corte::Delimitado;
    if (c.caracterInicio)
        return Corte::SoInicio;
    return Corte::Linhas;
}

int tamanhoFixo(const ConfiguracaoBalanca& c)
{
    return c.tamanhoQuadro > 0 ? c.tamanhoQuadro : 25;
}

// Reads a weight in brackets, where a leading U means not yet stable: "[12.345]" is a stable 12345
// g and "[U12.345]" the same weight unstable. The brackets are removed rather than cut at, so
// stray characters outside them stay in the text and spoil the number.
Leitura leColchetes(QByteArray t)
{
    const qsizetype abre = t.indexOf('['), fecha = t.indexOf(']');
    // This also covers a missing ']', whose index of -1 lies before any '['.
    if (abre < 0 || fecha < abre)
        return falhou(Falha::Incompleto);
    QByteArray u = removePrimeiro(removePrimeiro(t, '['), ']');
    if (u.contains('[') || u.contains(']'))
        return falhou(Falha::Ilegivel);
    if (removePrimeiro(u, '.').contains('.'))
        return falhou(Falha::Ilegivel);
    // U may only be the first character; anywhere later the frame is taken as garbled.
    if (u.lastIndexOf('U') > 0)
        return falhou(Falha::Ilegivel);
    const bool estavel = !u.isEmpty() && (digito(u.front()) || u.front() == '-');
    if (u.startsWith('U'))
        u.remove(0, 1);
    return numeroLido(NumeroEmGramas(u, 0, true, true), estavel);
}

// Decodes by configured positions, counted from 1 over the frame without line breaks; a start
// character present in the frame counts as position 1. Depending on the configuration it reads the
// bracketed form, a sequence number followed by the weight, or a weight at a fixed place.
Leitura leGenerica(const ConfiguracaoBalanca& c, QByteArrayView quadro)
{
    QByteArray t = semQuebras(quadro);
    // A configured length is a minimum and a cut: shorter frames are incomplete, and characters
    // beyond it are ignored.
    if (c.tamanhoQuadro >= 1) {
        if (t.size() < c.tamanhoQuadro)
            return falhou(Falha::Incompleto);
        t.truncate(c.tamanhoQuadro);
    }
    if (c.colchetes) {
        if (c.caracterInicio && t.startsWith(c.caracterInicio))
            t.remove(0, 1);
        if (c.caracterFim && t.endsWith(c.caracterFim))
            t.chop(1);
        return leColchetes(t);
    }
    int posicaoPeso = c.posicaoPeso;
    bool temSequencia = false;
    qint64 sequencia = 0;
    if (c.sequencia) {
        if (c.posicaoSequencia < 1)
            return falhou(Falha::NaoParametrizada);
        if (c.posicaoSequencia > t.size())
            return falhou(Falha::Incompleto);
        const QByteArray resto = t.mid(c.posicaoSequencia - 1);
        const qsizetype b = resto.indexOf(' ');
        if (b < 0)
            return falhou(Falha::Incompleto);
        const QByteArray campo = removePrimeiro(removePrimeiro(resto.first(b + 1), ','), '.');
        // With three implied decimals the parser neither multiplies nor divides, so the field
        // "gramas" holds the plain sequence number.
        const Numero n = NumeroEmGramas(campo, 3, false, false);
        if (!n.ok)
            return falhou(n.foraDaFaixa ? Falha::ForaDaFaixa : Falha::Ilegivel);
        temSequencia = true;
        sequencia = n.gramas;
        // The weight starts right after the space that ends the number. With the number at
        // position 2 and "123 " there, b is 3 and the weight begins at 2 + 3 + 1 = 6, so a longer
        // number moves it.
        posicaoPeso = c.posicaoSequencia + int(b) + 1;
    }
    if (posicaoPeso < 1 || c.tamanhoPeso < 1)
        return falhou(Falha::NaoParametrizada);
    // The sum is done in qsizetype so that it cannot overflow int before it is compared with the
    // frame size.
    if (qsizetype(posicaoPeso) - 1 + c.tamanhoPeso > t.size())
        return falhou(Falha::Incompleto);
    const QByteArray campo = removePrimeiro(removePrimeiro(t.mid(posicaoPeso - 1, c.tamanhoPeso), ','), '.');
    // The mark counts as present unless the scale is the one that reports stability and neither
    // the sequence form nor the setting that makes every reading stable applies.
    bool marca = true;
    if (!c.todaLeituraEstavel && !c.sequencia && c.estabilidadePelaBalanca)
        marca = c.caracterEstab && c.posicaoEstab >= 1 && c.posicaoEstab <= t.size() &&
                t.at(c.posicaoEstab - 1) == c.caracterEstab;
    Leitura l = numeroLido(NumeroEmGramas(campo, qBound(0, c.casasDecimais, 18), false, false), marca);
    l.temSequencia = temSequencia && l.temPeso;
    l.sequencia = sequencia;
    return l;
}

// Expects the weight with its own decimal point and one status character at the end: "12.345E" is
// 12345 g stable, while "12.345I" is unstable when no other oscillation character is configured.
Leitura leLider(const ConfiguracaoBalanca& c, QByteArrayView quadro)
{
    const QByteArray t = conteudo(quadro, c.inicioMarca(), c.fimMarca());
    if (t.size() < 2)
        return falhou(Falha::Incompleto);
    // A frame without its status character would lose the weight's last digit.
    const char status = t.back();
    if (digito(status) || status == '.' || branco(status))
        return falhou(Falha::Ilegivel);
    const char oscilando = c.caracterOsc ? c.caracterOsc : 'I';
    return numeroLido(NumeroEmGramas(t.first(t.size() - 1), 0, true, true), status != oscilando);
}

// Finds the weight relative to the status mark: one character after the mark is skipped and the
// next six are the digits. With two decimals, "E0001234" holds "001234", which is 12340 g.
Leitura leToledo(const ConfiguracaoBalanca& c, QByteArrayView quadro)
{
    if (!c.caracterEstab && !c.caracterOsc)
        return falhou(Falha::NaoParametrizada);
    const QByteArray t = conteudo(quadro, c.inicioMarca(), c.fimMarca());
    const qsizetype osc = c.caracterOsc ? t.indexOf(c.caracterOsc) : -1;
    const qsizetype est = c.caracterEstab ? t.indexOf(c.caracterEstab) : -1;
    const bool estavel = osc < 0;
    // When both marks occur, the oscillating one decides the flag and also the place of the
    // weight.
    const qsizetype p = osc >= 0 ? osc : est;
    if (p < 0)
        return falhou(Falha::SemEstabilidade);
    const QByteArray campo = t.mid(p + 2, 6);
    if (campo.size() != 6)
        return falhou(Falha::Incompleto);
    return numeroLido(NumeroEmGramas(campo, decimaisMarca(c), false, false), estavel);
}

// Takes only frames of exactly 25 characters and reads the weight, with its own sign and point,
// from the last seven. A frame without the stable mark is refused with its own failure, so any
// weight returned here is marked stable.
Leitura leLibraTek(const ConfiguracaoBalanca& c, QByteArrayView quadro)
{
    const QByteArray t = conteudo(quadro, c.inicioMarca(), c.fimMarca());
    if (t.size() != 25)
        return falhou(Falha::Incompleto);
    if (!c.parametrizado || !c.caracterEstab)
        return falhou(Falha::NaoParametrizada);
    if (!t.contains(c.caracterEstab))
        return falhou(Falha::SemEstabilidade);
    return numeroLido(NumeroEmGramas(t.mid(18, 7), 0, true, true), true);
}

// Leaves the start character in place, because the configured positions count from it; only the
// end character is removed.
Leitura leDigitron(const ConfiguracaoBalanca& c, QByteArrayView quadro)
{
    if (c.posicaoEstab < 1 || c.posicaoPeso < 1 || c.tamanhoPeso < 1 || !c.caracterEstab)
        return falhou(Falha::NaoParametrizada);
    QByteArrayView q = quadro;
    if (!q.isEmpty() && q.back() == c.fimMarca())
        q.chop(1);
    const QByteArray t = semQuebras(q);
    if (c.posicaoEstab > t.size() || qsizetype(c.posicaoPeso) - 1 + c.tamanhoPeso > t.size())
        return falhou(Falha::Incompleto);
    const QByteArray campo = t.mid(c.posicaoPeso - 1, c.tamanhoPeso);
    // Each character must be a digit. NumeroEmGramas would trim blanks at the edges and accept a
    // field that is only partly filled.
    for (char ch : campo)
        if (!digito(ch))
            return falhou(Falha::Ilegivel);
    return numeroLido(NumeroEmGramas(campo, decimaisMarca(c), false, false),
                      t.at(c.posicaoEstab - 1) == c.caracterEstab);
}

// Frames cut at end characters (`fim`), each beginning at the last start character
// before its end (`inicio`, optional). An end character without a start before it
// ends a broken frame, which is skipped.
Quadro delimitado(QByteArrayView t, char inicio, char fim, bool linhas, bool fronteira)
{
    Quadro r;
    const auto ehFim = [&](char ch) { return linhas ? (ch == '\r' || ch == '\n') : ch == fim; };
    // With equal start and end characters a start cannot be told from an end, so the text is cut
    // at ends only.
    if (inicio == fim)
        inicio = 0;
    qsizetype pos = 0;
    // Later frames overwrite earlier ones, so the last complete one is returned. For "(1)(2)(3"
    // with '(' and ')' the text is "(2)" and consumido is 6, which leaves "(3" to be completed.
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (!ehFim(t[i]))
            continue;
        if (inicio) {
            const qsizetype comeco = t.first(i).lastIndexOf(inicio);
            // A start at or after pos belongs to the current piece; an older one lies in a piece
            // already closed.
            if (comeco >= pos) {
                r.achou = true;
                r.texto = t.sliced(comeco, i + 1 - comeco).toByteArray();
            }
        } else if (!fronteira) {
            // Without a start character, a piece whose beginning was not seen may be the tail of a
            // frame. It is dropped, since "345" left from "12345" would pass as a weight.
            r.descartouInicio = true;
        } else if (i > pos) {
            // Skips empty pieces, such as the one between the CR and LF of a line end.
            r.achou = true;
            r.texto = t.sliced(pos, i + 1 - pos).toByteArray();
        }
        fronteira = true;
        pos = i + 1;
    }
    r.consumido = pos;
    if (inicio) {
        // With a start character, anything before the next start can never belong to a frame, so
        // it counts as consumed; if none follows, the whole text does.
        const qsizetype proximo = t.sliced(pos).indexOf(inicio);
        r.consumido = proximo >= 0 ? pos + proximo : t.size();
    }
    return r;
}

} // namespace

// Translates the stored peripheral settings into the form the decoders use, settling the brand and
// the characters once so that the decoders need not look at the raw settings.
ConfiguracaoBalanca ConfiguracaoBalanca::de(const TParametrizacaoPeriferico& p)
{
    ConfiguracaoBalanca c;
    c.marca = MarcaDeNome(p.Balanca, p.TipoRotinaBalanca);
    c.parametrizado = p.Parametrizado;
    c.rede = p.balancaComunicacao.trimmed().toUpper() == QLatin1String("I");
    c.caracterInicio = caractere(p.CaracterInicio);
    c.caracterFim = caractere(p.CaracterFim);
    c.caracterEstab = primeiroCaractere(p.CaracterEstab);
    c.caracterOsc = primeiroCaractere(p.CaracterOsc);
    // A position or length past the longest frame reads as that frame's end (no frame
    // holds it); 0 and below keep their meaning of "none".
    const auto noQuadro = [](int v) { return qBound(0, v, TamanhoMaximoQuadro); };
    c.posicaoEstab = noQuadro(p.PosicoesInicioEstab);
    c.posicaoPeso = noQuadro(p.PosicoesInicioPeso);
    c.tamanhoPeso = noQuadro(p.TamanhoString);
    c.casasDecimais = p.NumeroDecimais;
    c.estabilidadePelaBalanca = p.UtilizaEstabilizacaoBalanca == 1;
    c.leiturasIguais = p.QuantidadeVerificacaoPeso;
    c.todaLeituraEstavel = p.protocoloBalancaPrix == 1;
    c.colchetes = p.protocoloCapturaPeso == 2;
    c.tamanhoQuadro = noQuadro(p.TamanhoBuffer);
    c.sequencia = p.FormaEnvioPeso == 1;
    c.posicaoSequencia = noQuadro(p.PosicaoInicioIndicadorPesagem);
    return c;
}

// The brand protocols fall back to the ASCII control characters STX and ETX when no start or end
// is configured; the generic routine does not use these defaults.
char ConfiguracaoBalanca::inicioMarca() const
{
    return caracterInicio ? caracterInicio : '\x02';
}
char ConfiguracaoBalanca::fimMarca() const
{
    return caracterFim ? caracterFim : '\x03';
}

// The power of ten for the implied decimals: two decimals give 100.
int ConfiguracaoBalanca::divisorMarca() const
{
    int d = 1;
    for (int i = 0; i < decimaisMarca(*this); ++i)
        d *= 10;
    return d;
}

// The routine type comes first: empty or "G" means generic whatever the model says. Only for other
// types does the model name choose the brand, ignoring case and outer spaces.
Marca MarcaDeNome(const QString& modelo, const QString& rotina)
{
    const QString r = rotina.trimmed().toUpper();
    if (r.isEmpty() || r == QLatin1String("G"))
        return Marca::Generica;
    const QString m = modelo.trimmed().toUpper();
    if (m == QLatin1String("LIDER"))
        return Marca::Lider;
    if (m == QLatin1String("TOLEDO"))
        return Marca::Toledo;
    if (m == QLatin1String("LIBRATEK"))
        return Marca::LibraTek;
    if (m == QLatin1String("DIGITRON"))
        return Marca::Digitron;
    return Marca::Desconhecida;
}

QString NomeMarca(Marca m)
{
    switch (m) {
    case Marca::Generica:
        return QStringLiteral("GENERICA");
    case Marca::Lider:
        return QStringLiteral("LIDER");
    case Marca::Toledo:
        return QStringLiteral("TOLEDO");
    case Marca::LibraTek:
        return QStringLiteral("LIBRATEK");
    case Marca::Digitron:
        return QStringLiteral("DIGITRON");
    case Marca::Desconhecida:
        break;
    }
    return QString();
}

QString TextoFalha(Falha f)
{
    switch (f) {
    case Falha::Nenhuma:
        return QString();
    case Falha::SemQuadro:
        return QStringLiteral("Nenhum quadro completo recebido.");
    case Falha::Incompleto:
        return QStringLiteral("Quadro incompleto.");
    case Falha::Ilegivel:
        return QStringLiteral("Peso ilegível.");
    case Falha::ForaDaFaixa:
        return QStringLiteral("Peso fora da faixa.");
    case Falha::SemEstabilidade:
        return QStringLiteral("Quadro sem indicação de estabilidade.");
    case Falha::NaoParametrizada:
        return QStringLiteral("Balança sem parametrização para este modelo.");
    case Falha::MarcaDesconhecida:
        return QStringLiteral("Modelo de balança desconhecido.");
    }
    return QString();
}

// Parses a decimal text into grams without floating point, so no weight is altered by binary
// fractions. The digits gather as one integer, and fraction digits plus implied decimals give its
// scale in kilograms: "1234" with two implied decimals is 12340 g. Blanks at the edges are
// dropped; other characters, or no digit at all, leave ok unset.
Numero NumeroEmGramas(QByteArrayView t, int decimaisImplicitos, bool aceitaSinal, bool aceitaPonto)
{
    Numero r;
    while (!t.isEmpty() && branco(t.front()))
        t = t.sliced(1);
    while (!t.isEmpty() && branco(t.back()))
        t.chop(1);
    bool negativo = false;
    if (aceitaSinal && !t.isEmpty() && (t.front() == '-' || t.front() == '+')) {
        negativo = t.front() == '-';
        t = t.sliced(1);
    }
    if (decimaisImplicitos < 0 || decimaisImplicitos > 18)
        return r;
    // Fraction digits past the ninth cannot change a weight in grams: they are ignored.
    constexpr __int128 limite = __int128(1'000'000'000'000'000'000) * 1'000'000'000;
    __int128 n = 0;
    int fracao = 0;
    bool ponto = false, algum = false;
    for (char ch : t) {
        // A second point is not caught here; it goes on to the digit test and makes the text
        // unreadable.
        if (ch == '.' && aceitaPonto && !ponto) {
            ponto = true;
            continue;
        }
        if (!digito(ch))
            return r;
        algum = true;
        if (ponto) {
            // Digits past the ninth are skipped only after the digit test, so a bad character that
            // far along is still refused.
            if (fracao >= 9)
                continue;
            ++fracao;
        }
        n = n * 10 + (ch - '0');
        // Stopping at 10^27 keeps the next multiplication by ten, and the scaling by up to 1000
        // below, within 128 bits.
        if (n > limite) {
            r.foraDaFaixa = true;
            return r;
        }
    }
    if (!algum)
        return r;
    const int escala = fracao + decimaisImplicitos;
    __int128 g = n;
    if (escala <= 3) {
        for (int i = escala; i < 3; ++i)
            g *= 10;
    } else {
        __int128 d = 1;
        for (int i = 3; i < escala; ++i)
            d *= 10;
        // Rounds half up on the absolute value: "12.3456" has scale 4, so (123456 + 5) / 10 gives
        // 12346 g. The sign is applied afterwards, which makes negative halves round away from
        // zero.
        g = (g + d / 2) / d;
    }
    // The limit is tested in 128 bits, before the value is narrowed to qint64.
    if (g > PesoMaximoGramas) {
        r.foraDaFaixa = true;
        return r;
    }
    r.ok = true;
    r.gramas = negativo ? -qint64(g) : qint64(g);
    return r;
}

// Writes kilograms with three decimals using integers only: 5 g is "0.005" and -1234 g is
// "-1.234". The sign is written apart because -5 / 1000 is 0 and would lose it.
QString FormataPeso(qint64 gramas)
{
    const quint64 a = gramas < 0 ? 0 - quint64(gramas) : quint64(gramas);
    return QStringLiteral("%1%2.%3")
        .arg(gramas < 0 ? QStringLiteral("-") : QString())
        .arg(a / 1000)
        .arg(a % 1000, 3, 10, QLatin1Char('0'));
}

// Cuts the last complete frame out of the text and reports in consumido how many characters the
// caller may discard. inicioNaFronteira tells whether the text begins exactly where a frame may
// begin; it matters only for cuts without a start character.
Quadro UltimoQuadro(const ConfiguracaoBalanca& c, QByteArrayView t, bool inicioNaFronteira)
{
    if (c.marca != Marca::Generica)
        return delimitado(t, c.inicioMarca(), c.fimMarca(), false, inicioNaFronteira);
    switch (corteGenerico(c)) {
    case Corte::Delimitado:
        return delimitado(t, c.caracterInicio, c.caracterFim, false, inicioNaFronteira);
    case Corte::Linhas:
        return delimitado(t, 0, 0, true, inicioNaFronteira);
    case Corte::SoInicio: {
        // A frame runs from one start character to the next.
        Quadro r;
        qsizetype p = t.indexOf(c.caracterInicio);
        if (p < 0) {
            r.consumido = t.size();
            return r;
        }
        // With '#' as start, "#12#34#5" yields "#12" and then "#34"; p stops at 6, so the open
        // "#5" stays with the caller until another start closes it.
        for (;;) {
            const qsizetype q = t.sliced(p + 1).indexOf(c.caracterInicio);
            if (q < 0)
                break;
            r.achou = true;
            r.texto = t.sliced(p, q + 1).toByteArray();
            p += q + 1;
        }
        r.consumido = p;
        return r;
    }
    case Corte::Fixo: {
        // The network form: the start character and the L characters after it; the
        // frame is those L characters. Frames are taken in order, the last one wins.
        Quadro r;
        const qsizetype L = tamanhoFixo(c);
        qsizetype pos = 0;
        for (;;) {
            const qsizetype p = t.sliced(pos).indexOf(c.caracterInicio);
            if (p < 0) {
                r.consumido = t.size();
                break;
            }
            const qsizetype comeco = pos + p;
            // A frame still short of its L characters is kept from its start character on. With L
            // = 3, "#123#45" returns "123" and consumes 4.
            if (t.size() - comeco - 1 < L) {
                r.consumido = comeco;
                break;
            }
            r.achou = true;
            r.texto = t.sliced(comeco + 1, L).toByteArray();
            // The search resumes after the L characters, so a start character among them is data
            // and opens no frame.
            pos = comeco + 1 + L;
        }
        return r;
    }
    }
    return Quadro();
}

Leitura LeQuadro(const ConfiguracaoBalanca& c, QByteArrayView quadro)
{
    Leitura l;
    switch (c.marca) {
    case Marca::Generica:
        l = leGenerica(c, quadro);
        break;
    case Marca::Lider:
        l = leLider(c, quadro);
        break;
    case Marca::Toledo:
        l = leToledo(c, quadro);
        break;
    case Marca::LibraTek:
        l = leLibraTek(c, quadro);
        break;
    case Marca::Digitron:
        l = leDigitron(c, quadro);
        break;
    case Marca::Desconhecida:
        l = falhou(Falha::MarcaDesconhecida);
        break;
    }
    // The raw frame is attached after decoding, also to failures, so the caller can show what
    // arrived.
    l.quadro = quadro.toByteArray();
    return l;
}

// Decodes one packet with the generic rules whatever brand is configured, working on a copy of the
// configuration. The packet is not searched for frames; it must already be one.
Leitura LeituraGenerica(const ConfiguracaoBalanca& c, QByteArrayView pacote)
{
    ConfiguracaoBalanca g = c;
    g.marca = Marca::Generica;
    return LeQuadro(g, pacote);
}

Leitura LeituraLider(const ConfiguracaoBalanca& c, QByteArrayView pacote)
{
    // The last complete packet of the text, as the routine always looked for it.
    const Quadro q = delimitado(pacote, c.inicioMarca(), c.fimMarca(), false, true);
    Leitura l = q.achou ? leLider(c, q.texto) : falhou(Falha::SemQuadro);
    l.quadro = pacote.toByteArray();
    return l;
}

// Takes the packet whole, without cutting it into frames, and attaches it to the reading, as
// leToledo leaves that field unset.
Leitura LeituraToledo(const ConfiguracaoBalanca& c, QByteArrayView pacote)
{
    Leitura l = leToledo(c, pacote);
    l.quadro = pacote.toByteArray();
    return l;
}

Leitura LeituraLibraTek(const ConfiguracaoBalanca& c, QByteArrayView pacote)
{
    Leitura l = leLibraTek(c, pacote);
    l.quadro = pacote.toByteArray();
    return l;
}

Leitura LeituraDigitron(const ConfiguracaoBalanca& c, QByteArrayView pacote)
{
    Leitura l = leDigitron(c, pacote);
    l.quadro = pacote.toByteArray();
    return l;
}

// Returns what lies between the start and end characters of the last complete frame: "(12)(34)"
// with '(' and ')' gives "34". No frame gives an empty array.
QByteArray RetornaValor(char cIni, char cFim, QByteArrayView sS)
{
    const Quadro q = delimitado(sS, cIni, cFim, false, true);
    if (!q.achou || q.texto.size() < 2)
        return QByteArray();
    return q.texto.mid(1, q.texto.size() - 2);
}

// Cuts and decodes in one call and keeps nothing; the caller must drop the first consumido
// characters itself before adding new data.
Leitura LeTexto(const ConfiguracaoBalanca& c, QByteArrayView texto, bool inicioNaFronteira)
{
    const Quadro q = UltimoQuadro(c, texto, inicioNaFronteira);
    Leitura l = q.achou ? LeQuadro(c, q.texto) : falhou(Falha::SemQuadro);
    l.consumido = q.consumido;
    return l;
}

// Adds the new bytes to the remainder of earlier calls, so a frame split over several reads is
// still found.
Quadro Acumulador::proximoQuadro(QByteArrayView dados)
{
    m_buffer.append(dados);
    const Quadro q = UltimoQuadro(m_config, m_buffer, m_fronteira);
    // Consumption ends where a frame ended or where one may start, so what remains begins at a
    // boundary.
    if (q.consumido > 0) {
        m_buffer.remove(0, q.consumido);
        m_fronteira = true;
    }
    // Trimming comes after the cut, so complete frames in a large block are found first. It may
    // cut through a frame, hence the boundary is no longer known.
    if (m_buffer.size() > m_limite) {
        m_buffer = m_buffer.right(m_limite);
        m_fronteira = false;
    }
    return q;
}

// Decodes the newest frame only; older frames that came in the same block are consumed unread.
Leitura Acumulador::alimentar(QByteArrayView dados)
{
    const Quadro q = proximoQuadro(dados);
    Leitura l = q.achou ? LeQuadro(m_config, q.texto) : falhou(Falha::SemQuadro);
    l.consumido = q.consumido;
    return l;
}

void Acumulador::limpar()
{
    m_buffer.clear();
    // The next bytes may begin in the middle of a frame, so without a start character the first
    // piece will be dropped.
    m_fronteira = false;
}

// Sets how many equal readings in a row make a weight stable: four for Lider, two for the other
// known brands, never for an unknown one. The generic routine takes its rule from the
// configuration.
Estabilizador::Estabilizador(const ConfiguracaoBalanca& c)
{
    switch (c.marca) {
    case Marca::Lider:
        m_iguais = 4;
        return;
    case Marca::Toledo:
    case Marca::LibraTek:
    case Marca::Digitron:
        m_iguais = 2;
        return;
    case Marca::Desconhecida:
        m_nunca = true;
        return;
    case Marca::Generica:
        break;
    }
    m_sequencia = c.sequencia;
    m_colchetes = c.colchetes;
    // Either the scale decides, and one marked reading is enough, or the program does: marks are
    // then ignored and the configured count applies, where zero or less means never stable.
    if (c.estabilidadePelaBalanca) {
        m_iguais = 1;
    } else {
        m_iguais = c.leiturasIguais;
        m_exigeMarca = false;
        m_nunca = c.leiturasIguais <= 0;
    }
    // The bracketed protocol confirms a weight on its second equal reading in a row.
    if (m_colchetes)
        m_iguais = qMax(m_iguais, 2);
    m_sempre = c.todaLeituraEstavel || c.sequencia;
}

Estabilizador::Estabilizador(int iguais, bool exigeMarca)
    : m_iguais(iguais), m_exigeMarca(exigeMarca), m_nunca(iguais <= 0)
{
}

// Takes one reading and returns the state after it. With two equal readings required and no mark
// needed, 500, 500, 510 count 1, 2, 1, so only the second is stable.
Estabilizador::Estado Estabilizador::registrar(const Leitura& l)
{
    Estado e;
    // An unreadable frame breaks the run, so equal weights on either side of it do not add up. The
    // last sequence number is kept.
    if (!l.temPeso) {
        m_temAnterior = false;
        m_contagem = 0;
        return e;
    }
    e.temPeso = true;
    if (m_sequencia && l.temSequencia && (!m_temSequencia || l.sequencia != m_sequenciaAnterior)) {
        // A new weighing: shown as zero until its weight arrives with the same number.
        m_temSequencia = true;
        m_sequenciaAnterior = l.sequencia;
        m_temAnterior = false;
        m_contagem = 0;
        e.estavel = true;
        e.novaPesagem = true;
        return e;
    }
    // Only readings the scale marks stable make a run (where it marks them).
    const bool conta = !m_exigeMarca || l.marcaEstavel;
    // The count drops to 0 for a reading that does not qualify, grows when the weight equals the
    // previous qualifying one, and otherwise restarts at 1. It has to be computed before the
    // previous weight is replaced below.
    m_contagem = !conta ? 0 : m_temAnterior && l.gramas == m_anterior ? m_contagem + 1 : 1;
    m_temAnterior = conta;
    m_anterior = l.gramas;
    e.gramas = l.gramas;
    e.iguais = m_contagem;
    // The always-stable setting is tested first and so wins over a configured count of zero.
    if (m_sempre)
        e.estavel = true;
    else if (!m_nunca)
        e.estavel = (!m_exigeMarca || l.marcaEstavel) && m_contagem >= m_iguais;
    return e;
}

// Forgets the sequence number as well, so the same number arriving again is treated as a new
// weighing.
void Estabilizador::reiniciar()
{
    m_temAnterior = false;
    m_contagem = 0;
    m_temSequencia = false;
    m_sequenciaAnterior = 0;
}

TBalanca::TBalanca(const ConfiguracaoBalanca& c) : m_config(c), m_acumulador(c), m_estabilizador(c) {}

// A new configuration starts from nothing: buffered bytes, the run of equal readings and the last
// result belong to the old frame format and are dropped.
void TBalanca::configurar(const ConfiguracaoBalanca& c)
{
    m_config = c;
    m_acumulador = Acumulador(c);
    m_estabilizador = Estabilizador(c);
    m_leitura = Leitura();
    m_estado = Estabilizador::Estado();
}

// Returns true when a frame was completed. One call registers at most one reading, even if the
// block held several frames; on false the previous reading and state stay as they were.
bool TBalanca::recebe(QByteArrayView dados)
{
    const Quadro q = m_acumulador.proximoQuadro(dados);
    if (!q.achou)
        return false;
    processarString(q.texto);
    return true;
}

// Only cuts the frame, for a caller that passes it to processarString itself. It feeds the same
// accumulator as recebe, so a piece must go to one of the two, not both.
QByteArray TBalanca::geraStringLeitura(QByteArrayView pedaco)
{
    const Quadro q = m_acumulador.proximoQuadro(pedaco);
    return q.achou ? q.texto : QByteArray();
}

void TBalanca::processarString(QByteArrayView texto)
{
    m_leitura = LeQuadro(m_config, texto);
    m_estado = m_estabilizador.registrar(m_leitura);
}

// Clears data and results but keeps the configuration, unlike configurar.
void TBalanca::limpar()
{
    m_acumulador.limpar();
    m_estabilizador.reiniciar();
    m_leitura = Leitura();
    m_estado = Estabilizador::Estado();
}

// Builds the frame a scale with this configuration would send, the counterpart of LeQuadro. Each
// branch follows the positions its decoder reads.
QByteArray FormataQuadro(const ConfiguracaoBalanca& c, qint64 gramas, bool estavel, qint64 sequencia)
{
    switch (c.marca) {
    case Marca::Lider: {
        const char osc = c.caracterOsc ? c.caracterOsc : 'I';
        return c.inicioMarca() + FormataPeso(gramas).toLatin1() + (estavel ? outroQue(osc, 'E') : osc) + c.fimMarca();
    }
    case Marca::Toledo: {
        const char marca = estavel ? c.caracterEstab : c.caracterOsc;
        // The '0' fills the character that leToledo skips between the mark and the six digits.
        return c.inicioMarca() + QByteArray(1, marca ? marca : ' ') + '0' + digitos(gramas, decimaisMarca(c), 6) +
               c.fimMarca();
    }
    case Marca::LibraTek: {
        QByteArray t(25, ' ');
        t[0] = estavel ? c.caracterEstab : outroQue(c.caracterEstab, c.caracterOsc);
        // Position 19 counted from 1 is offset 18, where leLibraTek reads seven characters; 12345
        // g is written as " 12.345".
        coloca(t, 19, FormataPeso(gramas).toLatin1().rightJustified(7, ' ', true));
        return c.inicioMarca() + t + c.fimMarca();
    }
    case Marca::Digitron: {
        // The start character takes position 1, matching leDigitron, which counts positions with
        // it included.
        QByteArray t(1, c.inicioMarca());
        coloca(t, c.posicaoPeso, digitos(gramas, decimaisMarca(c), c.tamanhoPeso));
        coloca(t, c.posicaoEstab, QByteArray(1, estavel ? c.caracterEstab : outroQue(c.caracterEstab, c.caracterOsc)));
        return t + c.fimMarca();
    }
    case Marca::Desconhecida:
        return QByteArray();
    case Marca::Generica:
        break;
    }
    const Corte corte = corteGenerico(c);
    // In the fixed form the start character stays outside the counted text and is put in front at
    // the end.
    const char inicio = corte == Corte::Fixo || !c.caracterInicio ? '\0' : c.caracterInicio;
    QByteArray t;
    if (c.colchetes) {
        t = QByteArray(inicio ? 1 : 0, inicio) + '[' + (estavel ? "" : "U") + FormataPeso(gramas).toLatin1() + ']';
    } else {
        // Positions count from the start character as the packet arrives (in the
        // network form, from the character after it).
        t = QByteArray(inicio ? 1 : 0, inicio);
        int posicaoPeso = c.posicaoPeso;
        if (c.sequencia) {
            const QByteArray s = QByteArray::number(sequencia) + ' ';
            coloca(t, c.posicaoSequencia, s);
            posicaoPeso = c.posicaoSequencia + int(s.size());
        }
        // A negative weight fills the field with dashes. The generic decoder accepts no sign, so
        // it reports the field as unreadable instead of returning the weight as positive.
        coloca(t, posicaoPeso,
               gramas < 0 ? QByteArray(c.tamanhoPeso, '-')
                          : digitos(gramas, qBound(0, c.casasDecimais, 18), c.tamanhoPeso));
        // The sequence form moves the weight after the number and carries no stable mark
        // (a mark at its fixed position would overwrite the weight of a longer number).
        if (c.estabilidadePelaBalanca && !c.sequencia && c.posicaoEstab >= 1)
            coloca(t, c.posicaoEstab,
                   QByteArray(1, estavel ? c.caracterEstab : outroQue(c.caracterEstab, c.caracterOsc)));
    }
    if (corte == Corte::Fixo) {
        // Pads or cuts to exactly the length the fixed cut expects; a shorter frame would swallow
        // the beginning of the next one.
        t = t.leftJustified(tamanhoFixo(c), ' ', true);
        return c.caracterInicio + t;
    }
    // Pads up to the configured length, below which leGenerica would call the frame incomplete.
    if (c.tamanhoQuadro > t.size())
        t = t.leftJustified(c.tamanhoQuadro, ' ');
    if (corte == Corte::Delimitado)
        return t + c.caracterFim;
    return t + "\r\n";
}

// Reads the first line of the text, which counts only once its line feed has arrived, so a
// half-written line is not taken for a weight. Readings from here are marked stable without
// looking for a mark.
Leitura LeArquivoPeso(Marca m, QByteArrayView conteudo, bool linhaCarcaca)
{
    const qsizetype fim = conteudo.indexOf('\n');
    if (fim < 0)
        return falhou(Falha::SemQuadro);
    const QByteArray linha = semQuebras(conteudo.first(fim));
    Leitura l;
    switch (m) {
    case Marca::Toledo: {
        const QByteArray campo = linha.mid(3, 6);
        // "PES001234" gives 12340 g with two implied decimals, and 123400 g when linhaCarcaca
        // reduces them to one. Reader and writer must be given the same flag.
        l = campo.size() == 6 ? numeroLido(NumeroEmGramas(campo, linhaCarcaca ? 1 : 2, false, false), true)
                              : falhou(Falha::Incompleto);
        break;
    }
    case Marca::Lider:
    case Marca::Digitron:
        l = numeroLido(NumeroEmGramas(linha.left(8), 0, true, true), true);
        break;
    default:
        l = falhou(Falha::MarcaDesconhecida);
        break;
    }
    l.quadro = linha;
    // Counts the line feed too, so the remaining text starts at the next line.
    l.consumido = fim + 1;
    return l;
}

// Writes the line LeArquivoPeso reads: a three-letter prefix and six digits for Toledo, otherwise
// the weight with its point, right-aligned in eight characters.
QByteArray FormataArquivoPeso(Marca m, qint64 gramas, bool linhaCarcaca)
{
    if (m == Marca::Toledo)
        return "PES" + digitos(gramas, linhaCarcaca ? 1 : 2, 6) + "\r\n";
    return FormataPeso(gramas).toLatin1().rightJustified(8, ' ', true) + "\r\n";
}

} // namespace tavro::balanca
