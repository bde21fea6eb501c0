// The node-pdu side of the codec benchmark (codec-vs-node-pdu.sh).
//   node codec_node_pdu.cjs NODE_MODULES gen MESSAGES DELIVERS_OUT
//       writes node-pdu's SMS-DELIVER PDUs of each message (name, tab, parts' hex joined by commas)
//   node codec_node_pdu.cjs NODE_MODULES bench MESSAGES DELIVERS SUBMITS ITERATIONS
//       reads our SUBMIT PDUs back with node-pdu (a "check" line per message), then times node-pdu's
//       encoding (Submit.getPartStrings) and decoding (parse, append, getText) of the same messages
//       and the same DELIVER PDUs as the C++ side: "encode <messages/s>", "decode <messages/s>"
//       per second of the process's processor time.
'use strict';
const fs = require('fs');
const path = require('path');
const [, , modules, mode, ...args] = process.argv;
const { Submit, Deliver, parse } = require(path.join(modules, 'node-pdu'));
const ADDRESS = '+8613912345678';

function readLines(file) {
    return fs
        .readFileSync(file, 'utf8')
        .split('\n')
        .filter((l) => l && !l.startsWith('#') && l.includes('\t'))
        .map((l) => {
            const tab = l.indexOf('\t');
            return [l.slice(0, tab), l.slice(tab + 1)];
        });
}

// The text of a concatenated message, parts in order, read by node-pdu.
function decode(parts) {
    let first = null;
    for (const hex of parts) {
        const p = parse(hex);
        if (first === null) first = p;
        else first.data.append(p);
    }
    return first.data.getText();
}

if (mode === 'gen') {
    const [messages, out] = args;
    const lines = readLines(messages).map(([name, text]) => name + '\t' + new Deliver(ADDRESS, text).getPartStrings().join(','));
    fs.writeFileSync(out, lines.join('\n') + '\n');
} else if (mode === 'bench') {
    const [messagesFile, deliversFile, submitsFile, iterationsText] = args;
    const messages = readLines(messagesFile);
    const delivers = new Map(readLines(deliversFile).map(([n, p]) => [n, p.split(',')]));
    const submits = new Map(readLines(submitsFile).map(([n, p]) => [n, p.split(',')]));
    const iterations = Number(iterationsText);
    let all = true;
    for (const [name, text] of messages) {
        let read;
        try {
            read = decode(submits.get(name));
        } catch (e) {
            read = 'error: ' + e.message;
        }
        const same = read === text;
        const own = decode(delivers.get(name)) === text;
        console.log(`check ${name}: our ${submits.get(name).length} SUBMIT part(s) read by node-pdu: ${same ? 'same text' : 'DIFFERENT TEXT ' + JSON.stringify(read)}; its own DELIVERs: ${own ? 'same text' : 'DIFFERENT'}`);
        all = all && own;
    }
    let sink = 0;
    // Processor time of this process (all its threads: the compiler and the collector count).
    const cpu = () => {
        const u = process.cpuUsage();
        return (u.user + u.system) / 1e6;
    };
    let t0 = cpu();
    for (let k = 0; k < iterations; k++) {
        for (const [, text] of messages) sink += new Submit(ADDRESS, text).getPartStrings().length;
    }
    const enc = cpu() - t0;
    t0 = cpu();
    for (let k = 0; k < iterations; k++) {
        for (const [name] of messages) sink += decode(delivers.get(name)).length;
    }
    const dec = cpu() - t0;
    const count = iterations * messages.length;
    console.log(`encode ${Math.round(count / enc)}\ndecode ${Math.round(count / dec)}\nsink ${sink}`);
    process.exit(all ? 0 : 1);
} else {
    console.error('usage: node codec_node_pdu.cjs NODE_MODULES gen|bench ...');
    process.exit(2);
}
