-- The issue time of a box: when its label was recorded, by the database's clock (the
-- time of the recording transaction), with its time of day. Reversals measure a label's
-- age from it and the workstation summaries list the boxes of a terminal by it.
ALTER TABLE tavro_pcp.lote_entrada ADD COLUMN data_etiqueta timestamp;
-- Boxes recorded before the column existed: the day they were printed (or produced).
UPDATE tavro_pcp.lote_entrada
   SET data_etiqueta = coalesce(data_impressa, data_producao, localtimestamp)::timestamp
 WHERE data_etiqueta IS NULL;
ALTER TABLE tavro_pcp.lote_entrada
    ALTER COLUMN data_etiqueta SET DEFAULT localtimestamp,
    ALTER COLUMN data_etiqueta SET NOT NULL;
-- The boxes of a workstation over a time span, newest first.
CREATE INDEX lote_entrada_terminal_emissao ON tavro_pcp.lote_entrada (nome_terminal, data_etiqueta);
