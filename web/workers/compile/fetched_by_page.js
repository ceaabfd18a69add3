// The compiler's files that the page fetched for this worker on a first
// visit, from its first script on (site/early_fetches.js, which describes
// the messages): the worker's own fetch of such a file is answered with
// the page's response as it comes; where the page did not fetch it after
// all, the worker fetches it itself.
//
//   const byPage = fetchedByPage(fetch)
//   byPage.receive(message)    true where the message was one of the page's fetches'
//   byPage.fetch(input, init)  a fetch: the page's response for a file it said it
//                              fetches, else `fetch`'s

const hrefOf = (input) => (input instanceof Request ? input.url : String(input));

// A stream fed by the page's chunks.
function chunkStream() {
    let feed;
    const stream = new ReadableStream({
        start(controller) {
            feed = controller;
        },
    });
    return { stream, feed };
}

export function fetchedByPage(fetch) {
    // href -> { came: Promise of the page's 'came', answer, chunks, taken }
    const coming = new Map();

    function expect(href) {
        let answer;
        const came = new Promise((resolve) => {
            answer = resolve;
        });
        coming.set(href, { came, answer, chunks: null, taken: false });
    }

    function took(message) {
        const entry = coming.get(message.href);
        if (entry === undefined) return;
        if (message.type === 'came') {
            if (message.status !== 0 && message.body === null) entry.chunks = chunkStream();
            entry.answer(message);
        } else if (message.type === 'chunk') entry.chunks?.feed.enqueue(message.bytes);
        else if (message.type === 'end') {
            if (message.failed) entry.chunks?.feed.error(new Error(`${message.href} stopped coming`));
            else entry.chunks?.feed.close();
        }
    }

    return {
        receive(message) {
            if (message?.type === 'coming') {
                for (const href of message.hrefs) expect(href);
                return true;
            }
            if (!['came', 'chunk', 'end'].includes(message?.type)) return false;
            took(message);
            return true;
        },

        async fetch(input, init) {
            const href = hrefOf(input);
            const entry = coming.get(href);
            // A response is read once: a second fetch of the file goes itself.
            if (entry === undefined || entry.taken) return fetch(input, init);
            entry.taken = true;
            const { status, headers, body } = await entry.came;
            if (status === 0) return fetch(input, init);
            const stream = body ?? entry.chunks.stream;
            return new Response(stream, { status, headers });
        },
    };
}
