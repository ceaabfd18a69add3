// A library type's name as a learner writes it. DWARF names a template by
// every argument it has, the defaults included, as the compiler spelled
// them: std::vector<int, std::allocator<int> >, std::basic_string<char,
// std::char_traits<char>, std::allocator<char> >. A learner wrote
// std::vector<int> and std::string, and that is what the pages show.
//
// The name is read as a template's head and its arguments, each argument
// written as a learner would in turn; an argument that is the template's
// own default is left off from the end, and a few templates that the
// library names for one character type go by that name.

// For each template, its default arguments from the first that has one,
// each from the arguments before it.
const DEFAULTS = {
    'std::vector': [null, ([t]) => `std::allocator<${t}>`],
    'std::deque': [null, ([t]) => `std::allocator<${t}>`],
    'std::list': [null, ([t]) => `std::allocator<${t}>`],
    'std::forward_list': [null, ([t]) => `std::allocator<${t}>`],
    'std::set': [null, ([k]) => `std::less<${k}>`, ([k]) => `std::allocator<${k}>`],
    'std::multiset': [null, ([k]) => `std::less<${k}>`, ([k]) => `std::allocator<${k}>`],
    'std::map': [null, null, ([k]) => `std::less<${k}>`, ([k, v]) => `std::allocator<std::pair<const ${k}, ${v}>>`],
    'std::multimap': [
        null,
        null,
        ([k]) => `std::less<${k}>`,
        ([k, v]) => `std::allocator<std::pair<const ${k}, ${v}>>`,
    ],
    'std::unordered_set': [
        null,
        ([k]) => `std::hash<${k}>`,
        ([k]) => `std::equal_to<${k}>`,
        ([k]) => `std::allocator<${k}>`,
    ],
    'std::unordered_map': [
        null,
        null,
        ([k]) => `std::hash<${k}>`,
        ([k]) => `std::equal_to<${k}>`,
        ([k, v]) => `std::allocator<std::pair<const ${k}, ${v}>>`,
    ],
    'std::unique_ptr': [null, ([t]) => `std::default_delete<${t}>`],
    'std::stack': [null, ([t]) => `std::deque<${t}>`],
    'std::queue': [null, ([t]) => `std::deque<${t}>`],
    'std::priority_queue': [null, ([t]) => `std::vector<${t}>`, ([, c]) => `std::less<${valueOf(c)}>`],
    'std::basic_string': [null, ([c]) => `std::char_traits<${c}>`, ([c]) => `std::allocator<${c}>`],
    'std::basic_string_view': [null, ([c]) => `std::char_traits<${c}>`],
};

// The streams and strings the library names for their character type.
const STREAMS = [
    'basic_ios',
    'basic_streambuf',
    'basic_istream',
    'basic_ostream',
    'basic_iostream',
    'basic_stringbuf',
    'basic_istringstream',
    'basic_ostringstream',
    'basic_stringstream',
    'basic_filebuf',
    'basic_ifstream',
    'basic_ofstream',
    'basic_fstream',
];
for (const stream of STREAMS) DEFAULTS[`std::${stream}`] = [null, ([c]) => `std::char_traits<${c}>`];

const PREFIXES = { char: '', wchar_t: 'w', char8_t: 'u8', char16_t: 'u16', char32_t: 'u32' };
const STRINGS = { 'std::basic_string': 'string', 'std::basic_string_view': 'string_view' };

// The element type a container holds: its first argument.
const valueOf = (container) => split(container).args[0] ?? container;

// `name` as head<args...>rest: the arguments at the top level, split at
// their commas; rest is what follows the list (::iterator, *, const).
function split(name) {
    const open = name.indexOf('<');
    if (open < 0) return { head: name, args: null, rest: '' };
    const args = [];
    let depth = 0;
    let from = open + 1;
    for (let at = open; at < name.length; at++) {
        const c = name[at];
        if (c === '<' || c === '(') depth++;
        else if (c === '>' || c === ')') depth--;
        if (depth === 1 && c === ',') {
            args.push(name.slice(from, at).trim());
            from = at + 1;
        } else if (depth === 0) {
            args.push(name.slice(from, at).trim());
            return { head: name.slice(0, open).trim(), args, rest: name.slice(at + 1) };
        }
    }
    return { head: name, args: null, rest: '' }; // unbalanced: left as it is
}

// Pointers and references written against their type: int* and char&, as
// the pages write them elsewhere, where the compiler wrote int *.
const tight = (text) => text.replace(/\s+([*&]+)/g, '$1').trim();

function withoutDefaults(head, args) {
    const defaults = DEFAULTS[head];
    if (defaults === undefined) return args;
    const kept = [...args];
    while (kept.length > 0) {
        const at = kept.length - 1;
        const fallback = defaults[at];
        if (typeof fallback !== 'function' || kept[at] !== fallback(kept)) break;
        kept.pop();
    }
    return kept;
}

// What follows a template's arguments: a nested name written in turn
// (::iterator), a pointer against its type, a const apart.
function restOf(rest) {
    if (rest.startsWith('::')) return `::${writtenName(rest.slice(2))}`;
    return rest.replace(/^\s+(?=[*&])/, '').replace(/\s+$/, '');
}

// The head's own name for its arguments, where the library names it for
// its character type: std::string, std::wostream. Else null.
function namedFor(head, args) {
    const prefix = PREFIXES[args[0]];
    if (args.length !== 1 || prefix === undefined) return null;
    if (STRINGS[head] !== undefined) return `std::${prefix}${STRINGS[head]}`;
    if (head.startsWith('std::basic_') && STREAMS.includes(head.slice(5))) return `std::${prefix}${head.slice(11)}`;
    return null;
}

export function writtenName(name) {
    // A const or volatile before the name stands before what is written.
    const qualifiers = /^(?:(?:const|volatile)\s+)+/.exec(name)?.[0] ?? '';
    if (qualifiers !== '') return `${qualifiers}${writtenName(name.slice(qualifiers.length))}`;
    const { head, args, rest } = split(name);
    // A number as the compiler spelled it with its type (5UL), as written (5).
    if (args === null) return tight(name).replace(/^(-?\d+)(?:[uU](?:ll?|LL?)?|(?:ll?|LL?)[uU]?)$/, '$1');
    const kept = withoutDefaults(head, args.map(writtenName));
    return `${namedFor(head, kept) ?? `${head}<${kept.join(', ')}>`}${restOf(rest)}`;
}
