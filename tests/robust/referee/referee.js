// The legality referee of the self-play tests: chess.js, a rules implementation that
// shares no code with the engine, answering the questions tools/legal_moves answers,
// one line each:
//   "startpos [moves m1 m2 ...]" or "fen <FEN> [moves m1 m2 ...]"
//   -> "ok <key> <in check 0|1> <count> <move> <move> ..."  the position after the moves
//   -> "illegal <index> <token>"  token number index (from 0) is not legal where it stands
// The key is the FEN's placement, side, castling and en-passant fields joined by "_".
// A game asks again after every ply with one move more, so the last question's board
// is kept and carried on when the new list extends the old one.
'use strict';
const readline = require('readline');
const { Chess } = require('chess.js');

let last = { setup: '', tokens: [], chess: null };

function Move_text(move) {
  return move.from + move.to + (move.promotion || '');
}

function Answer(line) {
  const at = line.indexOf(' moves');
  const setup = at < 0 ? line : line.slice(0, at);
  const tokens = at < 0 ? [] : line.slice(at + 6).split(' ').filter((token) => token !== '');
  let chess = null;
  let done = 0;
  if (last.chess && setup === last.setup && last.tokens.length <= tokens.length &&
      last.tokens.every((token, k) => token === tokens[k])) {
    chess = last.chess;
    done = last.tokens.length;
  } else {
    try {
      if (setup === 'startpos') chess = new Chess();
      else if (setup.startsWith('fen ')) chess = new Chess(setup.slice(4));
    } catch (error) {
      last = { setup: '', tokens: [], chess: null };
      return `illegal -1 ${setup} (${error.message})`;
    }
    if (!chess) return `illegal -1 ${setup}`;
  }
  last = { setup: '', tokens: [], chess: null };  // kept again only once the replay succeeds
  for (let k = done; k < tokens.length; ++k) {
    const token = tokens[k];
    let made = null;
    try {
      made = chess.move({ from: token.slice(0, 2), to: token.slice(2, 4), promotion: token[4] });
    } catch (error) {
      made = null;
    }
    // The text must be the move's own: a promotion without its letter is not legal.
    if (!made || Move_text(made) !== token) return `illegal ${k} ${token}`;
  }
  last = { setup, tokens, chess };
  const legal = chess.moves({ verbose: true }).map(Move_text);
  const key = chess.fen().split(' ').slice(0, 4).join('_');
  return ['ok', key, chess.inCheck() ? 1 : 0, legal.length, ...legal].join(' ');
}

readline.createInterface({ input: process.stdin }).on('line', (line) => {
  process.stdout.write(Answer(line.replace(/\r$/, '')) + '\n');
});
