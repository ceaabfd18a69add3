// Fetches asked for before anyone asks: the compiler's bundle fetches its
// files one after the other, each once the one before has been compiled,
// and only after the bundle itself has come; fetched ahead, they all come
// side by side from the moment their names are known, and the bundle's own
// fetch of each is answered with the response already under way.
//
//   const ahead = fetchedAhead(fetch)
//   ahead.start(hrefs)          fetches each of hrefs now, with `fetch`
//   ahead.fetch(input, init)    a fetch: the response started for that href,
//                               the first time it is asked for; else `fetch`'s

const hrefOf = (input) => (input instanceof Request ? input.url : String(input));

export function fetchedAhead(fetch) {
    // href -> the promised Response, until it is asked for.
    const started = new Map();
    return {
        start(hrefs) {
            for (const href of hrefs) {
                if (started.has(href)) continue;
                const response = fetch(href);
                // A fetch that fails says so to whoever asks for it.
                response.catch(() => {});
                started.set(href, response);
            }
        },
        fetch(input, init) {
            const href = hrefOf(input);
            if (!started.has(href)) return fetch(input, init);
            const response = started.get(href);
            started.delete(href); // a Response is read once
            return response;
        },
    };
}
