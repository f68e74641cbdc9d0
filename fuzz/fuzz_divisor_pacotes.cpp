// A serial barcode reader's packet splitting. Line 1: discard NULs (0/1), the buffer's
// limit, then the sizes of the pieces; line 2: the start text; line 3: the stop text
// ("\r\n" when the line is "-"); then the bytes as they arrive.
#include "Entrada.h"
#include "LeitorSerial.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho)
{
    tavro::fuzz::Entrada e(dados, tamanho);
    QList<int> v = e.inteiros(2);
    DivisorPacotes d;
    d.descartarNulos = v.takeFirst() != 0;
    d.limite = v.takeFirst();
    d.inicio = QString::fromLatin1(e.linha());
    const QByteArray fim = e.linha();
    d.fim = fim == "-" ? QStringLiteral("\r\n") : QString::fromLatin1(fim);
    const QByteArrayView bytes = e.resto();

    QString lido;
    QStringList todos;
    for (const QByteArrayView p : tavro::fuzz::Pedacos(bytes, v)) {
        const QStringList pacotes = d.alimentar(p.toByteArray());
        EXIGE(d.buffer().size() <= qMax(d.limite, 0) || d.limite < 0);
        for (const QString& s : pacotes) {
            if (!d.fim.isEmpty())
                EXIGE(!s.contains(d.fim));
            EXIGE(!d.descartarNulos || !s.contains(QChar(0)));
        }
        todos += pacotes;
    }
    // Nothing lost nor invented: without a start text and below the limit, the packets
    // with their stop texts and what is still held are the bytes that arrived.
    if (d.inicio.isEmpty() && !d.fim.isEmpty() && !d.descartarNulos && bytes.size() < d.limite) {
        QString junto;
        for (const QString& s : todos)
            junto += s + d.fim;
        EXIGE(junto + d.buffer() == QString::fromLatin1(bytes));
    }
    return 0;
}
