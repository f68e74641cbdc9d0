CREATE TABLE tavro_fis.empresa (
    codigo_empresa integer PRIMARY KEY,
    razao_social   varchar(120) NOT NULL,
    nome_fantasia  varchar(60),
    cnpj           varchar(20),
    logotipo       bytea
);
