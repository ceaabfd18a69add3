// The experiments of the one-file page, offered as starting points: one
// is chosen in a list and opened in the editor by a button, never by
// moving through the list, which would replace the learner's text at a
// keystroke.

// Fills `select` with one option per experiment and calls
// `onOpen(experiment)` when the button is pressed.
export function showStartingPoints(select, button, experiments, onOpen) {
    select.replaceChildren(
        ...experiments.map(({ name, label }) => {
            const option = document.createElement('option');
            option.value = name;
            option.textContent = label;
            return option;
        }),
    );
    button.addEventListener('click', () => {
        const chosen = experiments.find(({ name }) => name === select.value);
        if (chosen) onOpen(chosen);
    });
}
