// A zlib stream made fast rather than small: one block whose Huffman codes are fitted to
// the data, and every run of one byte value as a copy at distance 1, with no other match
// search. Overlay frames are mostly runs (clear pixels, and flat paint once rows are
// filtered) and small differences (soft edges), so this is small enough in one quick pass.

const maxBits = 15;

// Run length 3..258 -> its length symbol, extra bits and their value (RFC 1951, 3.2.5).
const lengthBase = [
  3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131,
  163, 195, 227, 258,
];
const lengthExtra = [
  0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0,
];
const runSymbol = new Uint16Array(259);
const runExtraBits = new Uint8Array(259);
const runExtra = new Uint8Array(259);
for (let i = 0; i < lengthBase.length; i++) {
  const end = i + 1 < lengthBase.length ? lengthBase[i + 1] : 259;
  for (let n = lengthBase[i]; n < end; n++) {
    runSymbol[n] = 257 + i;
    runExtraBits[n] = lengthExtra[i];
    runExtra[n] = n - lengthBase[i];
  }
}

// Order in which the code length code's lengths are sent.
const lengthOrder = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15];

/** Huffman code lengths for the counts, none above `limit` bits; unused symbols get 0. */
export function codeLengths(counts: ArrayLike<number>, limit: number): Uint8Array {
  const lengths = new Uint8Array(counts.length);
  let weights = Array.from(counts);
  for (;;) {
    const used = weights.flatMap((w, s) => (w > 0 ? [s] : []));
    if (used.length === 1) lengths[used[0]] = 1;
    if (used.length <= 1) return lengths;
    // Nodes: leaves first, then merged pairs; a sorted queue of leaves and one of merges.
    const leaves = used.sort((a, b) => weights[a] - weights[b]);
    const weight = leaves.map((s) => weights[s]);
    const parent = new Int32Array(2 * leaves.length - 1).fill(-1);
    let leaf = 0;
    let merged = leaves.length;
    let next = leaves.length;
    const take = () =>
      leaf < leaves.length && (merged >= next || weight[leaf] <= weight[merged])
        ? leaf++
        : merged++;
    while (next < 2 * leaves.length - 1) {
      const a = take();
      const b = take();
      weight[next] = weight[a] + weight[b];
      parent[a] = next;
      parent[b] = next;
      next++;
    }
    const depth = new Uint8Array(next);
    let deepest = 0;
    for (let n = next - 2; n >= 0; n--) {
      depth[n] = depth[parent[n]] + 1;
      if (n < leaves.length) deepest = Math.max(deepest, depth[n]);
    }
    if (deepest <= limit) {
      leaves.forEach((s, i) => (lengths[s] = depth[i]));
      return lengths;
    }
    // Too deep: flatten the counts and build again.
    weights = weights.map((w) => (w > 0 ? Math.max(1, w >>> 1) : 0));
  }
}

/** Canonical codes of the lengths, bit-reversed for the stream's low-bit-first order. */
function canonicalCodes(lengths: Uint8Array): Uint16Array {
  const perLength = new Uint16Array(maxBits + 1);
  for (const l of lengths) if (l > 0) perLength[l]++;
  const first = new Uint16Array(maxBits + 2);
  for (let bits = 1, code = 0; bits <= maxBits; bits++) {
    code = (code + perLength[bits - 1]) << 1;
    first[bits] = code;
  }
  const codes = new Uint16Array(lengths.length);
  lengths.forEach((l, s) => {
    if (l === 0) return;
    const code = first[l]++;
    let out = 0;
    for (let i = 0; i < l; i++) out |= ((code >> i) & 1) << (l - 1 - i);
    codes[s] = out;
  });
  return codes;
}

/**
 * A zlib stream (RFC 1950) built a byte at a time: a literal byte, or a run (of the byte
 * before) of 3..258 stored as 256 + length; `zeros` takes a stretch of zero bytes at once.
 */
export class ZlibRuns {
  private tokens: Uint16Array;
  private count = 0;
  private counts = new Uint32Array(286);
  private last = -1;
  private pending = 0;
  // Adler-32, reduced often enough to stay exact in a double.
  private a = 1;
  private b = 0;
  private sinceReduced = 0;

  /** `capacity`: at least the number of bytes that will be given. */
  constructor(capacity: number) {
    this.tokens = new Uint16Array(capacity + 1);
  }

  byte(value: number): void {
    this.a += value;
    this.b += this.a;
    if (++this.sinceReduced >= 5552) this.reduce();
    if (value === this.last) {
      if (++this.pending === 258) {
        this.run(258);
        this.pending = 0;
      }
      return;
    }
    this.flush();
    this.literal(value);
    this.last = value;
  }

  zeros(n: number): void {
    if (n <= 0) return;
    this.b += n * this.a;
    this.sinceReduced += n;
    if (this.sinceReduced >= 5552) this.reduce();
    if (this.last !== 0) {
      this.flush();
      this.literal(0);
      this.last = 0;
      n--;
    }
    this.pending += n;
    while (this.pending >= 258) {
      this.run(258);
      this.pending -= 258;
    }
  }

  /** The whole stream, in one final block with codes fitted to what was given. */
  finish(): Uint8Array {
    this.flush();
    this.reduce();
    const { tokens, count, counts } = this;
    counts[256] = 1;
    const litLengths = codeLengths(counts, maxBits);
    const litCodes = canonicalCodes(litLengths);
    // One distance code, distance 1, of one bit.
    const clLengths = codeLengths(
      Array.from(
        { length: 19 },
        (_, s) => litLengths.filter((l) => l === s).length + (s < 2 ? 1 : 0),
      ),
      7,
    );
    const clCodes = canonicalCodes(clLengths);

    // At most 15 bits a token and 5 of extra, plus header, code tables and trailer.
    const out = new Uint8Array(Math.ceil((count * 20) / 8) + 400);
    out[0] = 0x78;
    out[1] = 0x01;
    let at = 2;
    let bitBuffer = 0;
    let bitCount = 0;
    const put = (value: number, bits: number) => {
      bitBuffer |= value << bitCount;
      bitCount += bits;
      while (bitCount >= 8) {
        out[at++] = bitBuffer & 0xff;
        bitBuffer >>>= 8;
        bitCount -= 8;
      }
    };
    // The final block, with its own codes: every literal/length code and one distance code.
    put(1, 1);
    put(2, 2);
    put(286 - 257, 5);
    put(0, 5);
    put(19 - 4, 4);
    for (const s of lengthOrder) put(clLengths[s], 3);
    for (const l of [...litLengths, 1]) put(clCodes[l], clLengths[l]);
    for (let t = 0; t < count; t++) {
      const token = tokens[t];
      if (token < 256) {
        put(litCodes[token], litLengths[token]);
        continue;
      }
      const run = token - 256;
      const symbol = runSymbol[run];
      // The length, its extra bits and the one-bit distance code in one go.
      put(
        litCodes[symbol] | (runExtra[run] << litLengths[symbol]),
        litLengths[symbol] + runExtraBits[run] + 1,
      );
    }
    put(litCodes[256], litLengths[256]);
    if (bitCount > 0) put(0, 8 - bitCount);
    const check = ((this.b << 16) | this.a) >>> 0;
    out[at++] = check >>> 24;
    out[at++] = (check >>> 16) & 0xff;
    out[at++] = (check >>> 8) & 0xff;
    out[at++] = check & 0xff;
    return out.slice(0, at);
  }

  private literal(value: number): void {
    this.tokens[this.count++] = value;
    this.counts[value]++;
  }

  private run(length: number): void {
    this.tokens[this.count++] = 256 + length;
    this.counts[runSymbol[length]]++;
  }

  private flush(): void {
    if (this.pending >= 3) this.run(this.pending);
    else for (let i = 0; i < this.pending; i++) this.literal(this.last);
    this.pending = 0;
  }

  private reduce(): void {
    this.a %= 65521;
    this.b %= 65521;
    this.sinceReduced = 0;
  }
}

/** The zlib stream (RFC 1950) of the bytes. */
export function zlibRuns(data: Uint8Array): Uint8Array {
  const stream = new ZlibRuns(data.length);
  for (let i = 0; i < data.length; i++) stream.byte(data[i]);
  return stream.finish();
}
