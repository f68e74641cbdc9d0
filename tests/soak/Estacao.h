#pragma once
// One workstation of the soak: its own connection (opened again when its backend is
// terminated), its own seeded sequence of operations, each run as the module runs it.
#include "Diario.h"

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <random>

namespace tavro::soak {

class Estacao {
public:
    Estacao(int indice, quint64 semente, Compartilhado& c, QStringList parametros);
    void Rodar();
    std::vector<Registro>& Diario() { return m_diario; }

private:
    struct Recusa {
        QString texto;
    };

    bool Conectar();
    int Sorteia(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    bool Chance(int porcento) { return Sorteia(100) < porcento; }
    QSqlRecord Linha(const QString& sql, const QVariantMap& binds = {});

    // One transaction of the module: BEGIN, the body, the journal's snapshot, COMMIT.
    Resultado Transacao(const QString& tipo, const std::function<void(Registro&)>& corpo, bool* cheio = nullptr);
    // A refusal of the window before any transaction.
    void RecusaJanela(const QString& tipo);
    void Contar(const Registro& r);

    qint64 CaixaDaPlanta() { return 1 + Sorteia(m_c.caixasPlanta); }
    qint64 PalletDaJanela();
    // A box recorded by a station (0: none yet); `recente`: one of the latest ones.
    qint64 CaixaDaEstacao(bool recente);
    // The pallet as the window reads it: situation, type, product, chamber, boxes, capacity.
    QSqlRecord LerPallet(qint64 id);

    // Operations of an operator.
    void Adicionar(bool caixaEmPallet);
    void Retirar();
    void Desmontar();
    void Encerrar(qint64 pallet);
    void Alocar();
    void Desalocar();
    void Transferir();
    void CaixaEstacao();
    void ConcluirPalletEstacao();
    void Estornar();
    void SegundaVia();

    int m_indice;
    QString m_nome, m_terminal;
    QStringList m_parametros;
    Compartilhado& m_c;
    std::mt19937_64 m_rng;
    QSqlDatabase m_db;
    std::vector<Registro> m_diario;
    int m_ordem = 0;
};

} // namespace tavro::soak
