// An independent TDS client against the test server: logs in, runs
// "select 1" and "select @@version" as batches and through sp_executesql,
// changes sa's password once as a batch and once through sp_executesql with
// the password as a parameter, logs in again with the new password and tries
// the old one. Prints one JSON object; exits 1 when a step fails.
//
// usage: node client.js PORT OLD MIDDLE NEW   (tedious found through NODE_PATH)
'use strict';
const { Connection, Request, TYPES } = require('tedious');

const [port, oldPassword, middlePassword, newPassword] = process.argv.slice(2);

function connect(password) {
    return new Promise((resolve, reject) => {
        const connection = new Connection({
            server: '127.0.0.1',
            authentication: { type: 'default', options: { userName: 'sa', password } },
            options: {
                port: Number(port),
                database: 'master',
                encrypt: false,
                trustServerCertificate: true,
                connectTimeout: 5000,
                requestTimeout: 5000,
            },
        });
        connection.on('connect', (error) => (error ? reject(error) : resolve(connection)));
        connection.connect();
    });
}

// asBatch: a plain SQL batch; otherwise tedious sends sp_executesql.
function run(connection, sql, parameters, asBatch) {
    return new Promise((resolve, reject) => {
        const rows = [];
        const request = new Request(sql, (error) => (error ? reject(error) : resolve(rows)));
        request.on('row', (columns) => rows.push(columns.map((c) => c.value)));
        for (const [name, value] of parameters) request.addParameter(name, TYPES.NVarChar, value);
        if (asBatch) connection.execSqlBatch(request);
        else connection.execSql(request);
    });
}

function quoted(text) {
    return "N'" + text.replace(/'/g, "''") + "'";
}

(async () => {
    const out = {};
    const first = await connect(oldPassword);
    out.select1 = await run(first, 'select 1', [], true);
    out.versionBatch = await run(first, 'select @@version', [], true);
    out.versionRpc = await run(first, 'select @@version', [], false);
    await run(first, 'exec sp_password null, ' + quoted(middlePassword) + ", 'sa'", [], true);
    await run(first, "exec sp_password null, @fresh, 'sa'", [['fresh', newPassword]], false);
    first.close();

    const again = await connect(newPassword);
    out.relogin = (await run(again, 'select 1', [], true))[0][0] === 1;
    again.close();
    try {
        const old = await connect(oldPassword);
        old.close();
        out.oldRefused = false;
    } catch (error) {
        out.oldRefused = true;
        out.oldError = error.message;
    }
    console.log(JSON.stringify(out));
})().catch((error) => {
    console.log(JSON.stringify({ error: String((error && error.message) || error) }));
    process.exit(1);
});
