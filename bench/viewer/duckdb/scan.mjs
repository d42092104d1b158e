// Reads a whole log with DuckDB's CSV reader, as a data person would to get
// its extent: the records and each column's lowest and highest value.
//   node scan.mjs FILE [THREADS]
import { DuckDBInstance } from '@duckdb/node-api';

const [file, threads = '2'] = process.argv.slice(2);
const instance = await DuckDBInstance.create(':memory:', { threads });
const connection = await instance.connect();
const quoted = `'${file.replaceAll("'", "''")}'`;
const result = await connection.runAndReadAll(
  `SELECT count(*), min(t), max(t), min(a0), max(a0), min(a1), max(a1) FROM read_csv(${quoted}, header = true, ` +
  `columns = {'t': 'UBIGINT', 'a0': 'DOUBLE', 'a1': 'DOUBLE'}, encoding = 'latin-1')`);
console.log(result.getRows()[0].map(String).join(' '));
