-- The box number sequence past every number the demo's boxes carry, live or reversed:
-- a number is never issued twice.
DO $$
DECLARE
    v_maior   bigint;
    v_proximo bigint;
BEGIN
    SELECT max(CAST(numero_caixa AS bigint)) INTO v_maior
      FROM (SELECT numero_caixa FROM tavro_pcp.lote_entrada
            UNION ALL SELECT numero_caixa FROM tavro_pcp.lote_entrada_estorno) c
     WHERE numero_caixa ~ '^[0-9]{1,10}$';
    SELECT CASE WHEN is_called THEN last_value + 1 ELSE last_value END INTO v_proximo
      FROM tavro_pcp.sq_numero_caixa;
    IF v_maior IS NOT NULL AND v_maior >= v_proximo THEN
        PERFORM setval('tavro_pcp.sq_numero_caixa', v_maior, true);
    END IF;
END $$;
