#pragma once
// Iterators over a container's objects: its own children, or the whole tree
// below it depth first, each container before its contents.

#include <list>
#include <memory>
#include <vector>

class CContainer;
class CDocOb;

class Iterator
{
public:
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool IsDone() const = 0;
    virtual ~Iterator() = default;
};

class it_doc_ob : public Iterator
{
public:
    explicit it_doc_ob(CContainer* container);
    void First() override;
    void Next() override;
    bool IsDone() const override;
    virtual CDocOb* CurrentItem() const;

private:
    CContainer* container_;
    std::list<CDocOb*>::const_iterator position_;
};

class it_doc_ob_recursive : public Iterator
{
public:
    explicit it_doc_ob_recursive(CContainer* root) : root_(root) {}
    ~it_doc_ob_recursive() override { ClearStack(); }
    void First() override;
    void Next() override;
    bool IsDone() const override { return stack_.empty(); }
    virtual CDocOb* CurrentItem() const;
    void ClearStack() { stack_.clear(); }

private:
    void PopFinished();

    CContainer* root_;
    std::vector<std::unique_ptr<it_doc_ob>> stack_;
};
