CREATE TABLE tavro_fis.empresa (
    codigo_empresa integer PRIMARY KEY,
    razao_social   varchar(120) NOT NULL,
    nome_fantasia  varchar(60),
    cnpj           varchar(20),
    logotipo       bytea
);

-- Online accounting: errors found while posting, and the list the operator sees.
CREATE TABLE tavro_fis.erro_contabilizacao (
    id_erro        bigserial PRIMARY KEY,
    codigo_empresa integer NOT NULL,
    data           timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    chave          varchar(60),
    especie        varchar(20),
    documento      varchar(40),
    descricao_erro varchar(4000)
);
CREATE TABLE tavro_fis.inconsistencia_contabilizacao (
    codigo_empresa integer,
    data           timestamp(0),
    chave          varchar(60),
    especie        varchar(20),
    documento      varchar(40),
    descricao_erro varchar(4000)
);
