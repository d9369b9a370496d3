// Writes tests/analysis/data/talib_reference.csv: a fixed bar series with the
// values TA-Lib gives for the textbook indicators on it.
//
//   npm install talib@1.1.6
//   npm install-scripts approve talib && npm rebuild talib
//   node tools/talib/make_fixture.js > tests/analysis/data/talib_reference.csv
const talib = require('talib');

const count = 160;
let seed = 12345;
function random() {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
}
const round = (v) => Math.round(v * 100) / 100;

const open = [], high = [], low = [], close = [];
let price = 100;
for (let i = 0; i < count; ++i) {
    const o = round(price);
    const c = round(o + (random() - 0.5) * 4);
    open.push(o);
    close.push(c);
    high.push(round(Math.max(o, c) + random() * 2));
    low.push(round(Math.min(o, c) - random() * 2));
    price = c;
}

function run(name, inputs, options, outputs) {
    const r = talib.execute(Object.assign({name, startIdx: 0, endIdx: count - 1}, inputs, options));
    if (r.error)
        throw new Error(name + ': ' + r.error);
    return outputs.map((out) => {
        const column = new Array(count).fill('');
        r.result[out].forEach((v, k) => { column[r.begIndex + k] = v.toPrecision(15); });
        return column;
    });
}

const prices = {high, low, close};
const columns = {
    sma10: run('SMA', {inReal: close}, {optInTimePeriod: 10}, ['outReal'])[0],
    stddev10: run('STDDEV', {inReal: close}, {optInTimePeriod: 10, optInNbDev: 1}, ['outReal'])[0],
    rocr100_10: run('ROCR100', {inReal: close}, {optInTimePeriod: 10}, ['outReal'])[0],
    cci10: run('CCI', prices, {optInTimePeriod: 10}, ['outReal'])[0],
    midprice9: run('MIDPRICE', {high, low}, {optInTimePeriod: 9}, ['outReal'])[0],
    midprice26: run('MIDPRICE', {high, low}, {optInTimePeriod: 26}, ['outReal'])[0],
    midprice52: run('MIDPRICE', {high, low}, {optInTimePeriod: 52}, ['outReal'])[0],
};
const bands = run('BBANDS', {inReal: close},
                  {optInTimePeriod: 10, optInNbDevUp: 2, optInNbDevDn: 2, optInMAType: 0},
                  ['outRealUpperBand', 'outRealMiddleBand', 'outRealLowerBand']);
[columns.bb10_upper, columns.bb10_middle, columns.bb10_lower] = bands;
const stoch = run('STOCH', prices,
                  {optInFastK_Period: 10, optInSlowK_Period: 5, optInSlowK_MAType: 0,
                   optInSlowD_Period: 5, optInSlowD_MAType: 0},
                  ['outSlowK', 'outSlowD']);
[columns.stoch10_5_k, columns.stoch10_5_d] = stoch;

const names = Object.keys(columns);
console.log(['open', 'high', 'low', 'close'].concat(names).join(','));
for (let i = 0; i < count; ++i)
    console.log([open[i], high[i], low[i], close[i]].concat(names.map((n) => columns[n][i])).join(','));
