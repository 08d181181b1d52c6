-- Keys from files and keys made here.

SELECT count(*) FROM pragma_function_list WHERE name = 'create_asymmetric_pub_key';
.load halvex_sqlite
.nullvalue NULL

.print -- a public key from a PKCS#8 file, a traditional file, and one that is too short to be whole
SELECT create_asymmetric_pub_key('RSA', readfile('rsa2048.pem')) = CAST(readfile('rsa2048-public.pem') AS TEXT);
SELECT create_asymmetric_pub_key('rsa', readfile('rsa2048-traditional.pem')) = CAST(readfile('rsa2048-public.pem') AS TEXT);
SELECT create_asymmetric_pub_key('RSA', readfile('rsa2048-truncated.pem'));
SELECT create_asymmetric_pub_key('RSA', readfile('no such file'));

.print -- a key in a user variable
.parameter set @key "create_asymmetric_priv_key('RSA', 2048)"
SELECT substr(@key, 1, 28) = '-----BEGIN PRIVATE KEY-----' || char(10), typeof(@key);
SELECT substr(create_asymmetric_pub_key('RSA', @key), 1, 26);

.print -- lengths that are rejected
SELECT create_asymmetric_priv_key('RSA', 2047), create_asymmetric_priv_key('RSA', 0),
       create_asymmetric_priv_key('RSA', -5), create_asymmetric_priv_key('RSA', 9223372036854775807);

.print -- what the log says about all this
SELECT code, priority, function FROM dovrin_error_log;
