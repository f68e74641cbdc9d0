#pragma once
// The workstation's log for IT: connections, device links, label runs and errors,
// one line each, never a password. It goes to the file of setting log/target (default
// $XDG_STATE_HOME/tavro/tavro.log, ~/.local/state/tavro/tavro.log), kept under 1 MiB
// by moving it to tavro.log.1, or to the system journal when log/target is "journal".
// $TAVRO_LOG names the file instead of the setting.
#include <QString>

namespace tavro::registro {

enum class Tipo { Conexao, Dispositivo, Etiqueta, Erro };

void registrar(Tipo tipo, const QString& texto);

// The log file in use ("" when the log goes to the journal).
QString arquivo();

// Size at which the file is moved to <file>.1 and started again.
constexpr qint64 TamanhoMaximo = 1024 * 1024;

} // namespace tavro::registro
