// Programs that read their standard input, each a way a learner reads
// it: a number with >>, a line with getline, numbers to the end of the
// input, and scanf. The trace's input cases (input.test.mjs) and the
// site's (tests/browser/site_input.test.mjs) run them.

export const program = (lines) => `${lines.join('\n')}\n`;

export const TWICE = program([
    '#include <iostream>',
    '',
    'int main()',
    '{',
    '    int n = 0;',
    '    std::cout << "A number: ";',
    '    std::cin >> n;',
    '    std::cout << "twice " << n << " is " << 2 * n << "\\n";',
    '    return 0;',
    '}',
]);

export const HELLO = program([
    '#include <iostream>',
    '#include <string>',
    '',
    'int main()',
    '{',
    '    std::string name;',
    '    std::getline(std::cin, name);',
    '    std::cout << "Hello, " << name << "!\\n";',
    '    return 0;',
    '}',
]);

export const SUM = program([
    '#include <iostream>',
    '',
    'int main()',
    '{',
    '    int sum = 0;',
    '    int x = 0;',
    '    while (std::cin >> x) sum += x;',
    '    std::cout << sum << "\\n";',
    '    return 0;',
    '}',
]);

export const SCANF = program([
    '#include <cstdio>',
    '',
    'int main()',
    '{',
    '    int a = 0;',
    '    int b = 0;',
    '    std::scanf("%d %d", &a, &b);',
    '    std::printf("%d\\n", a + b);',
    '    return 0;',
    '}',
]);
