-- Pallets filled by a weighing station as it labels the boxes of an order item.
-- The item says whether its boxes are palletised, how much one pallet holds (boxes for
-- unit 'C', else kilograms), which pallet label to print (null: the company's
-- homogeneous layout), whether each terminal fills its own pallet, and whether a
-- concluded pallet is addressed at once (and where).
ALTER TABLE tavro_pcp.item_tabela_pcp
    ADD COLUMN imprime_etiqueta_pallet     integer NOT NULL DEFAULT 0,
    ADD COLUMN quantidade_produzida_pallet numeric(14, 3),
    ADD COLUMN unidade_produzida_pallet    varchar(1) NOT NULL DEFAULT 'C',
    ADD COLUMN pallet_distinto             integer NOT NULL DEFAULT 0,
    ADD COLUMN enderecar_automaticamente   integer NOT NULL DEFAULT 0,
    ADD COLUMN id_endereco_almoxarifado    bigint;

ALTER TABLE tavro_pcp.pallet
    ADD COLUMN id_item_tabela_pcp  bigint REFERENCES tavro_pcp.item_tabela_pcp,
    ADD COLUMN codigo_almoxarifado integer;
CREATE INDEX pallet_item_tabela_pcp ON tavro_pcp.pallet (id_item_tabela_pcp, situacao, id_pallet)
    WHERE id_item_tabela_pcp IS NOT NULL;
