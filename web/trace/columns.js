// A table kept as one typed array a field, the arrays growing together as
// rows are added: how the recorder keeps its steps, frames, changes and
// slots, compactly and without an object a row.
//
//   const table = new Columns({ line: Int32Array, place: Int32Array }, 1024)
//   const row = table.add()        a new row's index; its fields are 0 until set
//   table.of.line[row] = 7         a field of a row (read `of` anew after add:
//                                  a column that grows is a new array)
//   table.reserve(n)               room for n rows, without adding them
//   table.count = row              rows from `row` on taken back
//   table.finish('line')           { count, line }: the named columns, cut to
//                                  the rows there are, as plain arrays to post
//   table.cut(from, to, 'line')    { count, line }: the same of rows [from, to)

export class Columns {
    constructor(types, initial) {
        this.count = 0;
        this.of = {};
        // How many rows every column has room for.
        this.room = initial;
        for (const [name, Type] of Object.entries(types)) this.of[name] = new Type(initial);
    }

    // Each column at least `length` rows long, doubled where it grows, so
    // that adding rows one by one copies each only a few times.
    reserve(length) {
        if (length <= this.room) return;
        for (const [name, column] of Object.entries(this.of)) {
            if (length <= column.length) continue;
            const larger = new column.constructor(Math.max(length, column.length * 2));
            larger.set(column);
            this.of[name] = larger;
        }
        this.room = Math.min(...Object.values(this.of).map((column) => column.length));
    }

    add() {
        this.reserve(this.count + 1);
        return this.count++;
    }

    finish(...names) {
        return this.cut(0, this.count, ...names);
    }

    cut(from, to, ...names) {
        const cut = { count: to - from };
        for (const name of names) cut[name] = this.of[name].slice(from, to);
        return cut;
    }
}
