#pragma once
// What every fuzz target reads: a few lines of settings written as text, then the bytes
// under test. A seed is written by hand: "3 1 0 2 3\n" then the frame. A number past
// the int range is taken at the range's edge, so settings near the limit are reached.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace tavro::fuzz {

class Entrada {
public:
    Entrada(const uint8_t* dados, size_t tamanho) : m_texto(reinterpret_cast<const char*>(dados), qsizetype(tamanho)) {}

    // The next line (without its line feed); empty once the text ends.
    QByteArray linha()
    {
        const qsizetype fim = m_texto.indexOf('\n');
        const QByteArrayView l = fim < 0 ? m_texto : m_texto.first(fim);
        m_texto = fim < 0 ? QByteArrayView() : m_texto.sliced(fim + 1);
        return l.toByteArray();
    }
    // The next line's numbers (separated by blanks), `minimo` of them at least (0 fills).
    QList<int> inteiros(qsizetype minimo = 0)
    {
        QList<int> r;
        for (const QByteArray& p : linha().split(' ')) {
            if (p.isEmpty())
                continue;
            const long long v = std::strtoll(p.constData(), nullptr, 10);
            r << int(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        }
        while (r.size() < minimo)
            r << 0;
        return r;
    }
    // What is left after the lines read.
    QByteArrayView resto() const { return m_texto; }

private:
    QByteArrayView m_texto;
};

// `resto` cut into pieces whose sizes are taken in turn from `tamanhos` (1 when a size
// is below 1; the whole text when there are none).
inline QList<QByteArrayView> Pedacos(QByteArrayView resto, const QList<int>& tamanhos)
{
    QList<QByteArrayView> r;
    qsizetype i = 0, k = 0;
    while (i < resto.size()) {
        const qsizetype n = tamanhos.isEmpty() ? resto.size() : qMax(1, tamanhos[k++ % tamanhos.size()]);
        r << resto.sliced(i, qMin(n, resto.size() - i));
        i += r.back().size();
    }
    return r;
}

} // namespace tavro::fuzz

// A broken rule stops the run with what was expected, as a crash does.
#define EXIGE(condicao)                                                                                                \
    do {                                                                                                               \
        if (!(condicao)) {                                                                                             \
            std::fprintf(stderr, "%s:%d: regra violada: %s\n", __FILE__, __LINE__, #condicao);                         \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
