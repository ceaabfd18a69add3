// The choice of program: the lesson or one of its experiments, as one
// group of radio buttons.

// Fills `fieldset` with one button per program and calls `onChoose(name)`
// when the reader picks one. Returns `select(name)`, which marks a program
// as the chosen one without calling onChoose.
export function showProgramChoice(fieldset, programs, onChoose) {
    const buttons = programs.map(({ name, label }) => {
        const input = document.createElement('input');
        input.type = 'radio';
        input.name = 'program';
        input.value = name;
        input.id = `program-${name}`;
        input.addEventListener('change', () => {
            if (input.checked) onChoose(name);
        });
        const text = document.createElement('label');
        text.htmlFor = input.id;
        text.textContent = label;
        const option = document.createElement('span');
        option.className = 'program-option';
        option.append(input, text);
        fieldset.append(option);
        return input;
    });
    return (name) => {
        for (const input of buttons) input.checked = input.value === name;
    };
}
