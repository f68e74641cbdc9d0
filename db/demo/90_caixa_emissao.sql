-- Boxes of the demo plant take their issue time from the load unless a file gives one:
-- they get the day they were printed (or produced) with a time of day within the
-- morning shift instead, so that summaries by workstation and time have something to show.
UPDATE tavro_pcp.lote_entrada
   SET data_etiqueta = coalesce(data_impressa, data_producao)::timestamp + interval '6 hours'
                       + (id_lote_entrada % 480) * interval '1 minute'
 WHERE data_etiqueta = localtimestamp
   AND coalesce(data_impressa, data_producao) IS NOT NULL;
