#pragma once
// The module's one non-visual container: the database component Database1 (alias
// Data_Base), its parameter list, the active language and the controls' localiser.
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>

class QTranslator;

class TDataModule_Library : public QObject {
    Q_OBJECT
public:
    static inline const QString Alias = QStringLiteral("Data_Base");

    explicit TDataModule_Library(QObject* parent = nullptr);
    ~TDataModule_Library() override;

    // The connection every statement of the module runs on. Attached: the host's
    // own connection. Otherwise a connection of our own named Data_Base, opened on
    // first use from the stored parameters, with session preparation.
    QSqlDatabase Database1();
    bool Conectado() const;
    bool Anexado() const { return m_anexado; }

    // Adopt the host's connection (same session, same transaction); never closed here.
    void Anexar(const QSqlDatabase& host);
    // After a failed hand-over of the host's connection the module opens no connection
    // of its own (it would run in another session, for another company): every use
    // refuses with MensagemSemSincronizacao until a hand-over succeeds.
    void setSincronizacaoFalhou(bool falhou) { m_sincronizacaoFalhou = falhou; }
    bool SincronizacaoFalhou() const { return m_sincronizacaoFalhou; }
    static inline const QString MensagemSemSincronizacao =
        QStringLiteral("O módulo não recebeu a conexão do sistema principal (falha no DBSync). "
                       "Entre novamente no sistema.");
    // Let go of the host's connection, or close our own one.
    void Fechar();

    const QStringList& Params() const { return m_params; }
    void setParams(const QStringList& params) { m_params = params; }
    QString Param(const QString& nome) const;

    // 1 Portuguese, 2 Spanish, 3 English.
    int Idioma() const { return m_idioma; }
    void setIdioma(int idioma);

    bool LocalizadorAtivo() const { return m_localizador != nullptr; }

    // Makes the given company the session's current company.
    void SetEmpresa(double codigo_empresa);

    // The stored parameter list (defaults of the module with the deployment's settings).
    static QStringList ParametrosArmazenados();

private:
    void DataModuleCreate();
    void Database1AfterConnect(const QSqlDatabase& db);

    QSqlDatabase m_host;
    bool m_anexado = false;
    bool m_sincronizacaoFalhou = false;
    QStringList m_params;
    int m_idioma = 1;
    QTranslator* m_localizador = nullptr;
};

extern TDataModule_Library* DataModule_Library;

namespace tavro {
// Database1 of the module's data module; throws when the module is not loaded.
QSqlDatabase Data_Base();
// Opens the connection `nome` to the server of Data_Base() as `usuario` with `senha` and
// nothing else: no password file, so an empty password never logs anybody in; the
// password is not kept in the connection. A connection of that name is replaced.
bool ConectaComSenha(const QString& nome, const QString& usuario, const QString& senha, QSqlError* erro = nullptr);
} // namespace tavro
