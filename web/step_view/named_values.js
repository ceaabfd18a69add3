// Values that name what they hold: an enumeration's by its enumerator
// (Color::green (1)), a pointer to a function by the function at the table
// index it holds (web/trace/function_table.js gives the type those names).
//
//   enumValue(type, number, drawn) -> { kind: 'number', text, enumerator, ...drawn }
//   functionValue(type, index, drawn) -> { kind: 'function', pointer, name, ...drawn }
//        name: the function's, or null where the module names none there

// `number` as model.js reads the enumeration's bytes (a Number, or a
// BigInt of 8 bytes). One no enumerator holds reads as C++ would make it:
// Color(7).
// An enumeration with no name of its own (enum { off, on } state) has
// its enumerators said alone.
export function enumValue(type, number, drawn) {
    const value = String(number);
    const found = type.enumerators.find((enumerator) => enumerator.value === value);
    const named = !type.name.startsWith('(');
    if (found === undefined) {
        return { kind: 'number', text: named ? `${type.name}(${value})` : value, enumerator: null, ...drawn };
    }
    const text = `${named ? `${type.name}::` : ''}${found.name} (${value})`;
    return { kind: 'number', text, enumerator: found.name, ...drawn };
}

export function functionValue(type, index, drawn) {
    const name = index === 0 ? null : (type.functions?.[index] ?? null);
    return { kind: 'function', pointer: index, name, ...drawn };
}

// What a pointer to a function points at, in words, after its value.
export function functionWords(value) {
    if (value.pointer === 0) return ', a null pointer: it points at no function';
    if (value.name === null) return ', the index of a function the trace has no name for';
    return ` \u2192 ${value.name}`;
}
