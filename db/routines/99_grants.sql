-- Rights of the application role on everything of the host schemas.
DO $$
DECLARE s text;
BEGIN
    FOREACH s IN ARRAY ARRAY['tavro','tavro_pcp','tavro_ven','tavro_mat','tavro_pec','tavro_fis','tavro_rh','tavro_fin'] LOOP
        EXECUTE format('GRANT USAGE ON SCHEMA %I TO tavro_role', s);
        EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA %I TO tavro_role', s);
        EXECUTE format('GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA %I TO tavro_role', s);
        EXECUTE format('GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA %I TO tavro_role', s);
    END LOOP;
END $$;
REVOKE ALL ON ALL TABLES IN SCHEMA tavro_sessao FROM PUBLIC;
